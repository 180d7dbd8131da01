// The menu's "지난 기록": a dialog with whose records these are and over which days, the last 14
// days as an SVG bar chart of instructions done per day with their weekdays, the highest level,
// the two accuracy figures with what they mean, a month's calendar of the days played (previous
// and next month), the last 8 weeks, the latest sessions and the accuracy by instruction length,
// and a print stylesheet (page.css) with one print button. The figures and their words are the
// desktop records screen's, worked out by the game itself from the rows this browser keeps
// (web/pre.js); the dialog only lays them out.
import { LEVELS_DOWNLOAD_NAME } from './names.js';
import { handOver } from './download.js';

const WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];
export const NO_RECORDS_LINE = '아직 기록이 없습니다. 게임을 한 번 하시면 여기에 보입니다.';
export const READ_FAILED_LINE = '기록을 읽지 못했습니다. 잠시 뒤에 다시 눌러 주세요.';
const NO_LEVELS_NOTE = '아직 내려받을 단계별 기록이 없습니다.';
const SVG = 'http://www.w3.org/2000/svg';

// A figure as the game gave it, a whole per cent or none yet.
const percentText = (percent, words) => (percent === null ? words.notYet : `${percent}%`);

function koreanDay(date) {
  const [y, m, d] = date.split('-').map(Number);
  return `${m}월 ${d}일 (${WEEKDAYS[new Date(y, m - 1, d).getDay()]})`;
}

function koreanTime(started) {
  const [, m, d] = started.slice(0, 10).split('-').map(Number);
  return `${m}월 ${d}일 ${started.slice(11, 16)}`;
}

const koreanDuration = (seconds) =>
  seconds < 60 ? `${Math.max(0, seconds)}초` : `${Math.floor(seconds / 60)}분`;

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) {
    made.textContent = text;
  }
  if (className) {
    made.className = className;
  }
  return made;
}

function svgElement(tag, attributes, text) {
  const made = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) {
    made.setAttribute(name, String(value));
  }
  if (text !== undefined) {
    made.textContent = text;
  }
  return made;
}

function chartOf(summary) {
  const step = 60;
  const top = 34;
  const height = 120;
  const most = Math.max(1, ...summary.days.map((day) => day.instructions));
  const width = step * summary.days.length;
  const chart = svgElement('svg', {
    id: 'records-chart',
    viewBox: `0 0 ${width} ${top + height + 66}`,
    role: 'img',
    'aria-label': `최근 14일 날마다 한 지시 수: ${
      summary.days
        .filter((day) => day.instructions > 0)
        .map((day) => `${koreanDay(day.date)} ${day.instructions}개`)
        .join(', ') || '없음'
    }`,
  });
  const base = top + height;
  chart.append(svgElement('line', { x1: 0, y1: base, x2: width, y2: base, class: 'axis' }));
  summary.days.forEach((day, index) => {
    const x = index * step;
    const barHeight = Math.round((day.instructions * height) / most);
    if (day.instructions > 0) {
      chart.append(
        svgElement('rect', {
          x: x + 12,
          y: base - barHeight,
          width: step - 24,
          height: barHeight,
          rx: 4,
          class: 'bar',
        }),
        svgElement(
          'text',
          { x: x + step / 2, y: base - barHeight - 8, class: 'count' },
          day.instructions,
        ),
      );
    }
    const [y, m, d] = day.date.split('-').map(Number);
    const today = index === summary.days.length - 1 ? ' today' : '';
    chart.append(
      svgElement('text', { x: x + step / 2, y: base + 28, class: `day${today}` }, d),
      svgElement(
        'text',
        { x: x + step / 2, y: base + 56, class: `weekday${today}` },
        WEEKDAYS[new Date(y, m - 1, d).getDay()],
      ),
    );
  });
  return chart;
}

function table(id, header, rows) {
  const made = element('table');
  if (id) {
    made.id = id;
  }
  const head = element('tr');
  for (const name of header) {
    head.append(element('th', name));
  }
  made.append(head);
  for (const cells of rows) {
    const row = element('tr');
    for (const cell of cells) {
      row.append(element('td', String(cell)));
    }
    made.append(row);
  }
  return made;
}

function box(title, ...content) {
  const made = element('section', undefined, 'records-box');
  made.append(element('h3', title), ...content);
  return made;
}

// The month of `shown` ({year, month}) as a calendar, Sunday first, each day played marked with
// its minutes.
function calendarOf(summary, shown) {
  const prefix = `${shown.year}-${String(shown.month).padStart(2, '0')}-`;
  const played = new Map(
    summary.played.filter((day) => day.date.startsWith(prefix)).map((day) => [day.date, day]),
  );
  const made = table('records-calendar', WEEKDAYS, []);
  made.className = 'records-calendar';
  const lead = new Date(shown.year, shown.month - 1, 1).getDay();
  const days = new Date(shown.year, shown.month, 0).getDate();
  let row = element('tr');
  for (let i = 0; i < lead; i += 1) {
    row.append(element('td'));
  }
  for (let day = 1; day <= days; day += 1) {
    const found = played.get(prefix + String(day).padStart(2, '0'));
    const cell = element('td', String(day), found ? 'played' : undefined);
    if (found) {
      cell.append(element('small', koreanDuration(found.seconds)));
    }
    row.append(cell);
    if ((lead + day) % 7 === 0 && day < days) {
      made.append(row);
      row = element('tr');
    }
  }
  made.append(row);
  return made;
}

// The month box with its previous and next buttons, from the first month played to this one.
function monthBox(summary) {
  const [year, month] = summary.today.split('-').map(Number);
  const last = year * 12 + month - 1;
  const firstPlayed = summary.played[0]?.date;
  const first = firstPlayed
    ? Number(firstPlayed.slice(0, 4)) * 12 + Number(firstPlayed.slice(5, 7)) - 1
    : last;
  let shown = last;
  const made = element('section', undefined, 'records-box records-month');
  const title = element('h3');
  const previous = element('button', '이전 달', 'button secondary records-step');
  const next = element('button', '다음 달', 'button secondary records-step');
  previous.type = 'button';
  next.type = 'button';
  previous.id = 'records-month-previous';
  next.id = 'records-month-next';
  const bar = element('div', undefined, 'records-month-bar');
  bar.append(previous, title, next);
  made.append(bar);
  let calendar = null;
  const show = () => {
    const at = { year: Math.floor(shown / 12), month: (shown % 12) + 1 };
    title.textContent = `${at.year}년 ${at.month}월: 한 날과 한 시간`;
    previous.disabled = shown <= first;
    next.disabled = shown >= last;
    const made = calendarOf(summary, at);
    if (calendar) {
      calendar.replaceWith(made);
    } else {
      bar.after(made);
    }
    calendar = made;
  };
  previous.addEventListener('click', () => {
    shown = Math.max(first, shown - 1);
    show();
  });
  next.addEventListener('click', () => {
    shown = Math.min(last, shown + 1);
    show();
  });
  show();
  return made;
}

function render(body, summary) {
  const { words } = summary;
  body.replaceChildren();
  body.append(element('p', `${summary.playerName}님 · ${summary.period}`, 'records-period'));
  if (summary.sessions.length === 0 && summary.highestLevel === 0) {
    body.append(element('p', NO_RECORDS_LINE, 'records-none'));
    return;
  }
  const figures = element('section', undefined, 'records-figures');
  const figure = (label, value) => {
    const made = element('div', undefined, 'records-figure');
    made.append(element('span', label), element('strong', value));
    return made;
  };
  const fortnightSeconds = summary.days.reduce((sum, day) => sum + day.seconds, 0);
  figures.append(
    figure('가장 높은 단계', `단계 ${summary.highestLevel}`),
    figure(words.clean, percentText(summary.overall.cleanPercent, words)),
    figure(words.right, percentText(summary.overall.rightPercent, words)),
    figure('14일 동안 한 시간', koreanDuration(fortnightSeconds)),
  );
  const explain = element('p', undefined, 'records-explain');
  explain.append(
    element('span', words.cleanSentence),
    element('br'),
    element('span', words.rightSentence),
  );
  const weeks = box(
    `최근 ${summary.weeks.length}주`,
    table(
      'records-weeks',
      ['주', '한 지시', '한 시간', words.clean, words.right],
      summary.weeks.map((week) => [
        week.label,
        week.done,
        koreanDuration(week.seconds),
        percentText(week.cleanPercent, words),
        percentText(week.rightPercent, words),
      ]),
    ),
  );
  const lengths = box(
    '지시 길이별 (최근 14일)',
    table(
      'records-lengths',
      ['지시 길이', words.clean, words.right],
      summary.accuracy.map((byLength) => [
        `${byLength.steps}개 지시`,
        percentText(byLength.cleanPercent, words),
        percentText(byLength.rightPercent, words),
      ]),
    ),
  );
  const sessions = box(
    '최근 게임',
    table(
      'records-sessions',
      ['시작', '걸린 시간', '최고 단계', words.presses, '끝'],
      summary.sessions.map((session) => [
        koreanTime(session.started),
        koreanDuration(session.seconds),
        session.highestLevel > 0 ? `단계 ${session.highestLevel}` : words.notYet,
        `${session.correct} / ${session.wrong}`,
        session.completed ? '모두 마침' : '멈춤',
      ]),
    ),
  );
  const pair = element('div', undefined, 'records-pair');
  const column = element('div', undefined, 'records-column');
  column.append(weeks, lengths);
  pair.append(column, monthBox(summary));
  body.append(box('날마다 한 지시 수', chartOf(summary)), figures, explain, pair, sessions);
}

// "모두 보기": every player on one table, as the desktop's report has it.
function renderEveryone(body, overview) {
  const { words } = overview;
  body.replaceChildren();
  body.append(element('p', `모두 보기 · ${overview.day} 기준`, 'records-period'));
  const trend = (player) =>
    player.weeks
      .map((week) => (week.cleanPercent === null ? '·' : String(week.cleanPercent)))
      .join(' ');
  const weeks = overview.players[0]?.weeks.length ?? 0;
  const players = table(
    'records-players',
    ['이름', '마지막 날', '이번 주', '이번 달', '최고 단계', `${words.clean} (${weeks}주)`],
    overview.players.map((player) => [
      player.name,
      player.lastPlayed ? koreanDay(player.lastPlayed) : words.notYet,
      `${player.weekSessions}번 · ${koreanDuration(player.weekSeconds)}`,
      `${player.monthSessions}번 · ${koreanDuration(player.monthSeconds)}`,
      player.highestLevel > 0 ? `단계 ${player.highestLevel}` : words.notYet,
      trend(player),
    ]),
  );
  const everyone = box('모든 사람', players);
  everyone.classList.add('records-everyone');
  body.append(
    everyone,
    element('p', `${words.cleanSentence} ${words.trendSentence}`, 'records-explain'),
  );
}

function viewOf(everyone) {
  const view = window.Module && window.Module.dalvoRecordsView;
  if (typeof view !== 'function') {
    return Promise.reject(new Error('the game has not started'));
  }
  return view(everyone);
}

function readLevels() {
  const reader = window.Module && window.Module.dalvoReadLog;
  if (typeof reader !== 'function') {
    return Promise.reject(new Error('the game has not started'));
  }
  return reader('levels');
}

export function installRecords(button, dialog) {
  const body = dialog.querySelector('#records-body');
  const note = dialog.querySelector('#records-note');
  const everyoneButton = dialog.querySelector('#records-everyone');
  let everyone = false;
  // The view asked for last: a slower answer to an earlier press is not shown over it.
  let asked = 0;
  const show = async () => {
    asked += 1;
    const mine = asked;
    let view = null;
    try {
      view = await viewOf(everyone);
    } catch (error) {
      view = null;
    }
    if (mine !== asked) {
      return;
    }
    if (!view) {
      body.replaceChildren(element('p', READ_FAILED_LINE, 'records-none'));
    } else if (everyone) {
      renderEveryone(body, view);
    } else {
      render(body, view);
    }
    everyoneButton.textContent = everyone ? '한 사람 보기' : '모두 보기';
    everyoneButton.setAttribute('aria-pressed', String(everyone));
  };
  button.addEventListener('click', async () => {
    note.textContent = '';
    everyone = false;
    await show();
    if (!dialog.open) {
      dialog.showModal();
    }
    dialog.querySelector('#records-close').focus();
  });
  everyoneButton.addEventListener('click', () => {
    note.textContent = '';
    everyone = !everyone;
    show();
  });
  dialog.querySelector('#records-print').addEventListener('click', () => window.print());
  dialog.querySelector('#records-download').addEventListener('click', async () => {
    // Known at once when the rows have been read and none is a level's.
    if (window.Module?.dalvoLevelRowCount?.() === 0) {
      note.textContent = NO_LEVELS_NOTE;
      return;
    }
    let levelsCsv = null;
    try {
      levelsCsv = await readLevels();
    } catch (error) {
      note.textContent = '단계별 기록 파일을 내려받지 못했습니다.';
      return;
    }
    if (!levelsCsv) {
      note.textContent = NO_LEVELS_NOTE;
      return;
    }
    note.textContent = handOver(levelsCsv, LEVELS_DOWNLOAD_NAME)
      ? '단계별 기록 파일을 내려받았습니다.'
      : '단계별 기록 파일을 내려받지 못했습니다.';
  });
  dialog.querySelector('#records-close').addEventListener('click', () => dialog.close());
  // Escape closes the records, and is not the game's: the menu stays as it is.
  dialog.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      dialog.close();
    }
  });
  dialog.addEventListener('close', () => button.focus());
}
