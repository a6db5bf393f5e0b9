// Asks for the results every few seconds; the server answers 304 while they
// are unchanged. The server's clock, from its Date header, decides how old
// the results are, so a TV with a wrong clock still tells stale from fresh.
const PollMs = 2000;
const LostAfterMs = 15000;

function startPolling(onResults, onClock) {
  let entityTag = null;
  let results = null;
  let clockOffsetMs = 0;
  let lastAnswerMs = 0;

  function state() {
    const now = Date.now();
    const updatedMs = results && results.updated ? Date.parse(results.updated) : NaN;
    const ageMs = isNaN(updatedMs) ? NaN : now + clockOffsetMs - updatedMs;
    const intervalMs = results && results.interval ? results.interval * 1000 : 0;
    return {
      results,
      updatedMs,
      lost: lastAnswerMs > 0 && now - lastAnswerMs > LostAfterMs,
      stale: intervalMs > 0 && ageMs > 2 * intervalMs,
      ageMs,
    };
  }

  async function poll() {
    try {
      const headers = entityTag ? { 'If-None-Match': entityTag } : {};
      const answer = await fetch('results.json', { headers, cache: 'no-store' });
      const serverMs = Date.parse(answer.headers.get('Date') || '');
      if (!isNaN(serverMs)) clockOffsetMs = serverMs - Date.now();
      lastAnswerMs = Date.now();
      if (answer.status === 200) {
        results = await answer.json();
        entityTag = answer.headers.get('ETag');
        onResults(state());
      }
    } catch (e) {
      // No answer: the notice below says so once it lasts.
    }
    onClock(state());
    setTimeout(poll, PollMs);
  }
  poll();
}

function clockText(ms) {
  return isNaN(ms) ? '' : new Date(ms).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

function noticeText(state) {
  if (state.lost) return 'No connection to the results computer';
  if (state.stale) return 'Results not updated since ' + clockText(state.updatedMs);
  return '';
}

// Builds an element with text content only: no text from the results ever
// becomes markup.
function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = text;
  return node;
}
