// The players of a shared device: the menu's "<name>님" over the title once there is more than
// one, and "사람 바꾸기", a dialog of big cards (one press chooses, "새 사람" adds one with an
// ordinary text field, and for carers renaming and removing, which asks once). The game keeps the
// list and checks every name typed (Module.dalvoPlayers, web/pre.js); this page only shows it.
const byId = (id) => document.getElementById(id);

const HINTS = {
  choose: '이름을 누르시면 그분의 게임이 됩니다.',
  rename: '이름을 바꿀 분을 누르세요.',
  remove: '목록에서 지울 분을 누르세요.',
};

let known = null;
let mode = 'choose';
// The player whose name is being changed, or '' while a new one is typed.
let renaming = '';
let removing = '';
let sign = 0;

function ask(change = '', id = '', name = '', chosenSign = 0) {
  const players = window.Module?.dalvoPlayers;
  const answer = typeof players === 'function' ? players(change, id, name, chosenSign) : null;
  if (answer) {
    known = answer;
  }
  return answer;
}

function signOf(index) {
  const made = document.createElement('span');
  const look = known.signs[index] || known.signs[0];
  made.className = `player-sign ${look.shape}`;
  made.style.background = look.color;
  made.setAttribute('aria-hidden', 'true');
  return made;
}

export function playingId() {
  return known ? known.playing : null;
}

// Touches only what changed: the menu's other parts are redrawn by their own payload slices.
export function showPlayingBand() {
  ask();
  const band = byId('player-band');
  const button = byId('players-button');
  if (button.disabled !== !known) {
    button.disabled = !known;
  }
  const playing = known?.players.length > 1 && known.players.find((p) => p.id === known.playing);
  if (!playing) {
    if (!band.hidden) {
      band.hidden = true;
    }
    return;
  }
  const name = `${playing.name}님`;
  const sign = band.querySelector('.player-sign');
  if (byId('player-band-name').textContent !== name || sign.dataset.sign !== String(playing.sign)) {
    const shown = signOf(playing.sign);
    shown.dataset.sign = String(playing.sign);
    sign.replaceWith(shown);
    byId('player-band-name').textContent = name;
  }
  if (band.hidden) {
    band.hidden = false;
  }
}

function card(label, index, onPress) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'player-card';
  if (index !== null) {
    button.append(signOf(index));
  }
  const name = document.createElement('span');
  name.className = 'player-name';
  name.textContent = label;
  button.append(name);
  button.addEventListener('click', onPress);
  return button;
}

function showCards() {
  const cards = byId('players-cards');
  cards.replaceChildren();
  byId('players-hint').textContent = HINTS[mode];
  for (const player of known.players) {
    const button = card(player.name, player.sign, () => pressed(player));
    button.setAttribute('aria-current', String(player.id === known.playing));
    cards.append(button);
  }
  const add = card('+ 새 사람', null, () => openForm(''));
  add.classList.add('new-player');
  cards.append(add);
  byId('players-rename').setAttribute('aria-pressed', String(mode === 'rename'));
  byId('players-remove').setAttribute('aria-pressed', String(mode === 'remove'));
}

function showPart(part) {
  byId('players-cards').hidden = part !== 'cards';
  byId('players-hint').hidden = part !== 'cards';
  byId('players-actions').hidden = part !== 'cards';
  byId('player-form').hidden = part !== 'form';
  byId('player-confirm').hidden = part !== 'confirm';
}

function showList() {
  byId('players-title').textContent = '누가 하시나요?';
  ask();
  showCards();
  showPart('cards');
}

function pressed(player) {
  if (mode === 'rename') {
    openForm(player.id);
  } else if (mode === 'remove') {
    if (known.players.length > 1) {
      removing = player.id;
      byId('player-question').textContent = `${player.name}님을 목록에서 지울까요?`;
      showPart('confirm');
      byId('player-remove-no').focus();
    }
  } else {
    ask('choose', player.id);
    byId('players-dialog').close();
  }
}

function showSigns() {
  const signs = byId('player-signs');
  signs.replaceChildren();
  known.signs.forEach((_, index) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.setAttribute('role', 'radio');
    button.setAttribute('aria-checked', String(index === sign));
    button.setAttribute('aria-label', `표시 ${index + 1}`);
    button.append(signOf(index));
    button.addEventListener('click', () => {
      sign = index;
      showSigns();
    });
    signs.append(button);
  });
}

function openForm(id) {
  renaming = id;
  const player = known.players.find((p) => p.id === id);
  sign = player ? player.sign : known.players.length % known.signs.length;
  byId('player-name').value = player ? player.name : '';
  byId('player-problem').textContent = '';
  byId('players-title').textContent = player ? '이름 바꾸기' : '새 사람';
  byId('player-name-label').textContent = player ? '새 이름' : '이름 (비워 두시면 번호로 부릅니다)';
  showSigns();
  showPart('form');
  byId('player-name').focus();
}

function save(event) {
  event.preventDefault();
  const name = byId('player-name').value;
  const answer = renaming ? ask('rename', renaming, name, sign) : ask('add', '', name, sign);
  if (!answer) {
    return;
  }
  if (answer.problem) {
    byId('player-problem').textContent = answer.problem;
    byId('player-name').focus();
    return;
  }
  mode = 'choose';
  showList();
}

export function installPlayers() {
  const dialog = byId('players-dialog');
  const button = byId('players-button');
  button.addEventListener('click', () => {
    if (!ask()) {
      return;
    }
    mode = 'choose';
    showList();
    if (!dialog.open) {
      dialog.showModal();
    }
    byId('players-close').focus();
  });
  byId('players-rename').addEventListener('click', () => {
    mode = mode === 'rename' ? 'choose' : 'rename';
    showCards();
  });
  byId('players-remove').addEventListener('click', () => {
    mode = mode === 'remove' ? 'choose' : 'remove';
    showCards();
  });
  byId('players-close').addEventListener('click', () => dialog.close());
  byId('player-form').addEventListener('submit', save);
  byId('player-cancel').addEventListener('click', showList);
  byId('player-remove-no').addEventListener('click', showList);
  byId('player-remove-yes').addEventListener('click', () => {
    ask('remove', removing);
    mode = 'choose';
    showList();
  });
  // Escape steps back one part of the dialog, and is not the game's.
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (!byId('player-form').hidden || !byId('player-confirm').hidden) {
      showList();
    } else {
      dialog.close();
    }
  });
  dialog.addEventListener('close', () => {
    window.dispatchEvent(new Event('dalvo-progress'));
    button.focus();
  });
  window.addEventListener('dalvo-progress', showPlayingBand);
}
