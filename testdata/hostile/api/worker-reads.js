// Reads the address it is given and answers with the text, or null; as a dedicated or a shared worker.
function read(url, answer) {
    const request = new XMLHttpRequest();
    request.onload = () => answer(request.status === 200 || request.status === 0 ? request.responseText : null);
    request.onerror = () => answer(null);
    try {
        request.open('GET', url);
        request.send();
    } catch (e) {
        answer(null);
    }
}
onmessage = e => read(e.data, text => postMessage(text));
onconnect = e => {
    const port = e.ports[0];
    port.onmessage = m => read(m.data, text => port.postMessage(text));
};
