// The menu's "지난 기록": a dialog with the last 14 days as an SVG bar chart of instructions done
// per day, the highest level, the accuracy by instruction length and the latest sessions, and a
// print stylesheet (page.css) with one print button. The figures are the desktop records
// screen's, worked out by the game itself from the rows this browser keeps (web/pre.js).
import { LEVELS_DOWNLOAD_NAME } from './names.js';
import { handOver } from './download.js';

const WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];
export const NO_RECORDS_LINE = '아직 기록이 없습니다. 게임을 한 번 하시면 여기에 보입니다.';
export const READ_FAILED_LINE = '기록을 읽지 못했습니다. 잠시 뒤에 다시 눌러 주세요.';
const SVG = 'http://www.w3.org/2000/svg';

const percentOf = ({ correct, wrong }) =>
  correct + wrong > 0 ? `${Math.floor((correct * 100) / (correct + wrong))}%` : '-';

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
    viewBox: `0 0 ${width} ${top + height + 40}`,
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
    chart.append(
      svgElement(
        'text',
        {
          x: x + step / 2,
          y: base + 30,
          class: index === summary.days.length - 1 ? 'day today' : 'day',
        },
        day.date.slice(8, 10),
      ),
    );
  });
  return chart;
}

function render(body, summary) {
  body.replaceChildren();
  body.append(element('p', `${koreanDay(summary.today)}까지 최근 14일`, 'records-period'));
  if (summary.sessions.length === 0 && summary.highestLevel === 0) {
    body.append(element('p', NO_RECORDS_LINE, 'records-none'));
    return;
  }
  const chartBox = element('section', undefined, 'records-box');
  chartBox.append(element('h3', '날마다 한 지시 수'), chartOf(summary));
  const figures = element('section', undefined, 'records-figures');
  const figure = (label, value) => {
    const box = element('div', undefined, 'records-figure');
    box.append(element('span', label), element('strong', value));
    return box;
  };
  figures.append(figure('가장 높은 단계', `단계 ${summary.highestLevel}`));
  for (const byLength of summary.accuracy) {
    figures.append(figure(`${byLength.steps}개 지시 정확도`, percentOf(byLength)));
  }
  const tableBox = element('section', undefined, 'records-box');
  const table = element('table');
  const head = element('tr');
  for (const name of ['시작', '걸린 시간', '최고 단계', '맞음 / 틀림', '끝']) {
    head.append(element('th', name));
  }
  table.append(head);
  for (const session of summary.sessions) {
    const row = element('tr');
    for (const cell of [
      koreanTime(session.started),
      koreanDuration(session.seconds),
      session.highestLevel > 0 ? `단계 ${session.highestLevel}` : '-',
      `${session.correct} / ${session.wrong}`,
      session.completed ? '모두 마침' : '멈춤',
    ]) {
      row.append(element('td', cell));
    }
    table.append(row);
  }
  tableBox.append(element('h3', '최근 게임'), table);
  body.append(chartBox, figures, tableBox);
}

async function readBoth() {
  const reader = window.Module && window.Module.dalvoReadLog;
  if (typeof reader !== 'function') {
    throw new Error('the game has not started');
  }
  return Promise.all([reader(), reader('levels')]);
}

function summaryOf(sessionsCsv, levelsCsv) {
  const summary = window.Module.dalvoRecordsSummary(sessionsCsv, levelsCsv);
  if (!summary) {
    throw new Error('the game has not started');
  }
  return summary;
}

export function installRecords(button, dialog) {
  const body = dialog.querySelector('#records-body');
  const note = dialog.querySelector('#records-note');
  let levelsCsv = null;
  button.addEventListener('click', async () => {
    note.textContent = '';
    try {
      const [sessionsCsv, levels] = await readBoth();
      levelsCsv = levels;
      render(body, summaryOf(sessionsCsv, levels));
    } catch (error) {
      levelsCsv = null;
      body.replaceChildren(element('p', READ_FAILED_LINE, 'records-none'));
    }
    if (!dialog.open) {
      dialog.showModal();
    }
    dialog.querySelector('#records-close').focus();
  });
  dialog.querySelector('#records-print').addEventListener('click', () => window.print());
  dialog.querySelector('#records-download').addEventListener('click', () => {
    if (!levelsCsv) {
      note.textContent = '아직 내려받을 단계별 기록이 없습니다.';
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
