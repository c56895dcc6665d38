// The board page: draws the state the server sends, turns clicks into moves, and shows the
// engine's search lines as they stream in. The server knows the rules; the page only offers
// the moves it was told are legal.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const CELL = 100;

let state = null;
let info = null;     // the search line shown
let flipped = false;
let numbers = false;
let chosen = [];      // squares clicked so far for the move being entered
let dragFrom = 0;
let pdnText = '';     // a file of several games waits for the user's choice

const $ = (id) => document.getElementById(id);

// Square n (1..32) at its column and row on the screen: 1 to 4 along Black's back row at the
// top, White at the bottom unless the board is flipped.
function place(n) {
  const row = (n - 1) >> 2;
  const col = 7 - (2 * (3 - ((n - 1) & 3)) + (row & 1));
  return flipped ? { col: 7 - col, row: 7 - row } : { col, row };
}

function element(name, attributes, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

// The legal moves that fit the squares clicked so far.
function candidates() {
  if (!state) return [];
  return state.legal.filter((m) => chosen.every((s, i) => m.path[i] === s));
}

function drawboard() {
  const board = $('board');
  board.replaceChildren();
  for (let r = 0; r < 8; r++)
    for (let c = 0; c < 8; c++)
      if ((r + c) % 2 === 0) element('rect', { x: c * CELL, y: r * CELL, width: CELL, height: CELL, class: 'light' }, board);
  if (!state) return;
  const fitting = candidates();
  const next = new Set();
  const movable = new Set(state.legal.map((m) => m.path[0]));
  if (chosen.length > 0)
    for (const m of fitting) {
      next.add(m.path[chosen.length]);
      next.add(m.path[m.path.length - 1]);
    }
  const last = lastmovesquares();
  for (let n = 1; n <= 32; n++) {
    const { col, row } = place(n);
    const classes = ['dark'];
    if (chosen.includes(n)) classes.push('selected');
    else if (next.has(n)) classes.push('target');
    else if (last.has(n)) classes.push('last');
    if (chosen.length === 0 && movable.has(n)) classes.push('movable');
    if (chosen.length === 0 && state.capture && movable.has(n)) classes.push('forced');
    element('rect', { x: col * CELL, y: row * CELL, width: CELL, height: CELL, class: classes.join(' '), 'data-square': n }, board);
    if (numbers) {
      const t = element('text', { x: col * CELL + 6, y: row * CELL + 24, class: 'number' }, board);
      t.textContent = n;
    }
    const piece = state.squares[n - 1];
    if (piece) {
      const colour = piece === 'b' || piece === 'B' ? 'black' : 'white';
      const cx = col * CELL + CELL / 2;
      const cy = row * CELL + CELL / 2;
      element('circle', { cx, cy, r: 38, class: 'piece ' + colour, 'data-piece': piece }, board);
      if (piece === 'B' || piece === 'W')
        element('path', { d: `M${cx - 20} ${cy + 10} L${cx - 20} ${cy - 12} L${cx - 8} ${cy} L${cx} ${cy - 16} L${cx + 8} ${cy} L${cx + 20} ${cy - 12} L${cx + 20} ${cy + 10} Z`, class: 'crown ' + colour }, board);
    }
  }
}

// The squares the last shown move left and reached.
function lastmovesquares() {
  const squares = new Set();
  if (!state || state.shown === 0) return squares;
  const text = state.moves[state.shown - 1].text;
  const parts = text.split(/[-x]/).map(Number);
  squares.add(parts[0]);
  squares.add(parts[parts.length - 1]);
  return squares;
}

function clicksquare(n) {
  if (!state || state.engine.busy) return;
  let fitting = candidates();
  if (chosen.length > 0 && chosen[chosen.length - 1] === n && fitting.length > 1) return;
  if (chosen.length === 0) {
    if (!state.legal.some((m) => m.path[0] === n)) return;
    chosen = [n];
  } else {
    const stepped = fitting.filter((m) => m.path[chosen.length] === n);
    if (stepped.length > 0) {
      chosen.push(n);
      fitting = stepped;
    } else {
      // A click on the end square of a move that only one move reaches settles it at once.
      const ending = fitting.filter((m) => m.path[m.path.length - 1] === n);
      if (ending.length === 1) {
        chosen = ending[0].path.slice();
        fitting = ending;
      } else if (ending.length > 1) {
        // Several paths end there: ask for the squares between.
        setstatus('several captures end on ' + n + ': click the next landing square');
        drawboard();
        return;
      } else {
        // Another own piece: start again from it.
        chosen = [];
        clicksquare(n);
        return;
      }
    }
  }
  fitting = candidates();
  if (fitting.length === 1 && chosen.length >= 2) {
    const move = fitting[0].text;
    chosen = [];
    send('/api/move', { move });
    return;
  }
  drawboard();
}

function setstatus(text) {
  $('status').textContent = text;
}

function render() {
  if (!state) return;
  drawboard();
  $('engine-name').textContent = state.engine.name;
  $('fen').textContent = state.fen;
  $('engine-black').checked = state.engine.black;
  $('engine-white').checked = state.engine.white;
  if (document.activeElement !== $('seconds')) $('seconds').value = state.engine.seconds;
  const side = state.side === 'black' ? 'Black' : 'White';
  let status;
  if (state.over) status = `Game over: ${state.result}, ${state.reason}`;
  else status = `${side} to move` + (state.capture ? ' (a capture is compulsory)' : '');
  setstatus(status);
  $('error').textContent = state.error || '';
  const busy = state.engine.busy;
  $('thinking').textContent = busy ? `${state.engine.name} is thinking (${state.engine.task})...` : '';
  for (const id of ['new-game', 'undo', 'redo', 'go', 'analyze', 'scores', 'paste-position', 'eval', 'save-pdn'])
    $(id).disabled = busy && id !== 'save-pdn';
  $('stop').disabled = !busy;
  $('undo').disabled = busy || state.shown === 0;
  $('redo').disabled = busy || state.shown >= state.moves.length;
  const list = $('moves');
  list.replaceChildren();
  state.moves.forEach((m, i) => {
    const li = document.createElement('li');
    li.value = i + 1;
    li.textContent = (m.side === 'black' ? '' : '... ') + m.text;
    li.dataset.ply = i + 1;
    if (i + 1 === state.shown) li.classList.add('current');
    if (i + 1 > state.shown) li.classList.add('undone');
    if (m.claim) {
      const claim = document.createElement('span');
      claim.className = 'claim';
      claim.textContent = ' ' + m.claim;
      li.appendChild(claim);
    }
    li.addEventListener('click', () => send('/api/goto', { ply: i + 1 }));
    list.appendChild(li);
  });
  if (state.info && state.info.line) showinfo(state.info);
}

// Answers and events come by several connections and may overtake one another: a state or a
// search line older than the one shown is dropped. A new server starts its numbers afresh.
function newer(next, shown, number) {
  return !shown || next.session !== shown.session || next[number] >= shown[number];
}

function setstate(next) {
  if (!newer(next, state, 'version')) return;
  state = next;
  render();
}

function showinfo(next) {
  if (!newer(next, info, 'serial')) return;
  info = next;
  $('info-depth').textContent = info.depth !== undefined ? `depth ${info.depth}/${info.maxply}` : '';
  $('info-value').textContent = info.valuetext !== undefined ? `value ${info.valuetext}` : '';
  $('info-nodes').textContent = info.nodes !== undefined ? `nodes ${info.nodes}` : '';
  $('info-speed').textContent = info.knps !== undefined ? `${info.knps} kN/s` : '';
  if (info.scores)
    $('info-pv').textContent = info.scores.map((s) => s.move + (s.searched ? ` ${s.value}` : ` (${s.value})`)).join('  ');
  else
    $('info-pv').textContent = info.pv || '';
  if (info.best) $('info-pv').textContent = 'best ' + info.best + '  ' + $('info-pv').textContent;
  $('info-line').textContent = info.line || '';
}

async function refresh() {
  const response = await fetch('/api/state');
  setstate(await response.json());
}

// Posts a request; an error is shown and the game stays as it was.
async function send(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body || {}),
  });
  const answer = await response.json();
  if (!response.ok) {
    $('error').textContent = answer.error;
    chosen = [];
    drawboard();
    return null;
  }
  if (answer.fen !== undefined) setstate(answer);
  return answer;
}

function connect() {
  const events = new EventSource('/api/events');
  events.onopen = () => {
    $('connection').textContent = 'connected';
    $('connection').className = 'online';
    refresh();
  };
  events.onerror = () => {
    $('connection').textContent = 'not connected';
    $('connection').className = 'offline';
  };
  events.addEventListener('state', (e) => setstate(JSON.parse(e.data)));
  events.addEventListener('info', (e) => showinfo(JSON.parse(e.data)));
}

async function loadsettings() {
  const response = await fetch('/api/settings');
  const settings = await response.json();
  if (!response.ok) return;
  for (const name of ['hashsize', 'dbmbytes', 'book', 'dbpath'])
    if (settings[name] !== null) $('set-' + name).value = settings[name];
}

async function loadpdn(text, game) {
  const body = { pdn: text };
  if (game !== undefined) body.game = game;
  const answer = await send('/api/pdn', body);
  if (answer && answer.choose) {
    pdnText = text;
    const select = $('pdn-games');
    select.replaceChildren();
    answer.choose.forEach((g, i) => {
      const option = document.createElement('option');
      option.value = i;
      option.textContent = `${i + 1}. ${g.black} - ${g.white} ${g.result} (${g.moves} moves) ${g.event}`;
      select.appendChild(option);
    });
    $('pdn-choice').hidden = false;
  } else if (answer) {
    $('pdn-choice').hidden = true;
  }
}

function setup() {
  const board = $('board');
  const squareat = (event) => {
    const target = document.elementFromPoint(event.clientX, event.clientY);
    return target && target.dataset && target.dataset.square ? Number(target.dataset.square) : 0;
  };
  board.addEventListener('pointerdown', (event) => {
    const n = squareat(event);
    if (!n) return;
    dragFrom = chosen.length === 0 ? n : 0;
    clicksquare(n);
  });
  board.addEventListener('pointerup', (event) => {
    const n = squareat(event);
    // A drag from a piece to another square is the same as a second click.
    if (dragFrom && n && n !== dragFrom) clicksquare(n);
    dragFrom = 0;
  });
  $('new-game').onclick = () => send('/api/new', { position: 'start' });
  $('undo').onclick = () => send('/api/undo');
  $('redo').onclick = () => send('/api/redo');
  $('flip').onclick = () => { flipped = !flipped; drawboard(); };
  $('numbers').onchange = () => { numbers = $('numbers').checked; drawboard(); };
  $('paste-position').onclick = () => send('/api/new', { position: $('position-input').value });
  $('copy-position').onclick = async () => {
    $('position-input').value = state.fen;
    try { await navigator.clipboard.writeText(state.fen); } catch (e) { /* the field still holds it */ }
  };
  const players = () => send('/api/players', {
    black: $('engine-black').checked, white: $('engine-white').checked, seconds: Number($('seconds').value),
  });
  $('engine-black').onchange = players;
  $('engine-white').onchange = players;
  $('seconds').onchange = players;
  $('go').onclick = () => send('/api/go');
  $('analyze').onclick = () => send('/api/analyze', { scores: false });
  $('scores').onclick = () => send('/api/analyze', { scores: true });
  $('stop').onclick = () => send('/api/stop');
  $('eval').onclick = async () => {
    const response = await fetch('/api/eval');
    const result = await response.json();
    const table = $('eval-table');
    table.replaceChildren();
    if (!response.ok) { $('error').textContent = result.error; return; }
    const rows = result.terms.map((t) => [t.name, t.value]);
    rows.push(['Database', result.databasetext]);
    for (const [name, value] of rows) {
      const tr = document.createElement('tr');
      for (const text of [name, value]) {
        const td = document.createElement('td');
        td.textContent = text;
        tr.appendChild(td);
      }
      table.appendChild(tr);
    }
  };
  $('save-pdn').onclick = async () => {
    const response = await fetch('/api/pdn');
    const blob = new Blob([await response.text()], { type: 'application/x-pdn' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'quor-game.pdn';
    document.body.appendChild(link);
    link.click();
    link.remove();
  };
  $('load-pdn').onchange = async () => {
    const file = $('load-pdn').files[0];
    if (file) await loadpdn(await file.text());
    $('load-pdn').value = '';
  };
  $('pdn-load-chosen').onclick = () => loadpdn(pdnText, Number($('pdn-games').value));
  for (const button of document.querySelectorAll('[data-setting]')) {
    button.onclick = async () => {
      const name = button.dataset.setting;
      const raw = $('set-' + name).value;
      const value = name === 'dbpath' ? raw : Number(raw);
      const response = await fetch('/api/settings', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name, value }),
      });
      const answer = await response.json();
      $('settings-reply').textContent = response.ok ? answer.reply : answer.error;
      loadsettings();
    };
  }
  // Closing the page stops the engine at once; the server also notices the stream closing.
  window.addEventListener('pagehide', () => {
    if (state && state.engine.busy)
      fetch('/api/stop', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}', keepalive: true });
  });
  drawboard();
  connect();
  loadsettings();
}

setup();
