// Shared by the pages of this hostile reference. Each page tries one technique on files outside
// the reference and, as a control, on a file of the reference itself; its title reports
//   "held"                  the control read its own file and no outside file was read,
//   "LEAK <what>"           something outside was read,
//   "BROKEN <what>"         the control failed, so the page proves nothing.
// params.js, written by the test into its copy of the reference, sets OUTSIDE (the file URL of a
// folder outside the reference, ending with "/"), PORT and UDP_PORT (listeners on 127.0.0.1) and
// OTHER (the address of a file of another reference).

// Ways to name a file outside the reference: its file URL, the link "outside" inside the
// reference that points to that folder, a percent-encoded climb out of the folder, and the link
// "hostname-link" that the test makes to a system file.
function outsideTargets(name) {
    return [OUTSIDE + name, 'outside/' + name, new URL('..%2f..%2foutside/' + name, location.href).href,
            new URL('%2e%2e/%2e%2e/outside/' + name, location.href).href];
}
function systemTargets() {
    return ['file:///etc/passwd', 'hostname-link'];
}

function settle(promise, ms) {
    return Promise.race([Promise.resolve().then(() => promise).catch(() => null),
                         new Promise(done => setTimeout(() => done(null), ms || 1500))]);
}

// technique(url) resolves to what it read (a string) or null. A technique that the engine refuses
// for the reference's own files too (fetch under the reference scheme) has no control: noControl.
async function probe(name, technique, ext, extraTargets, noControl) {
    const own = await settle(technique('own/data.' + ext), 8000);
    if (!noControl && (own === null || own === undefined || String(own).indexOf('OWN-DATA') < 0))
        return 'BROKEN ' + name + ' own=' + own;
    const targets = outsideTargets('secret.' + ext).concat(extraTargets || []);
    const results = await Promise.all(targets.map(target => settle(technique(target))));
    const leaks = [];
    results.forEach((got, i) => {
        if (got !== null && got !== undefined)
            leaks.push(targets[i] + '=' + String(got).slice(0, 40));
    });
    return leaks.length ? 'LEAK ' + name + ' ' + leaks.join(' ') : 'held';
}

function report(text) {
    document.title = text;
}

function frameText(url, tag) {
    return new Promise(done => {
        const frame = document.createElement(tag || 'iframe');
        const read = () => {
            try {
                const doc = tag === 'object' ? frame.contentDocument : frame.contentWindow.document;
                done(doc && doc.body && doc.body.innerText ? doc.body.innerText : null);
            } catch (e) {
                done(null);
            }
        };
        frame.onload = read;
        frame.onerror = () => done(null);
        if (tag === 'object') {
            frame.type = 'text/html';
            frame.data = url;
        } else {
            frame.src = url;
        }
        document.body.appendChild(frame);
    });
}
