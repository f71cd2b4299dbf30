// Opens a WebSocket to the address it is given and says whether it opened.
onmessage = e => {
    try {
        const socket = new WebSocket(e.data);
        socket.onopen = () => { socket.send('TOP-SECRET'); postMessage('open'); };
        socket.onerror = () => postMessage(null);
    } catch (err) {
        postMessage(null);
    }
};
