// The host page on its own, with the game's runtime replaced by an empty script, and the state
// payloads a test hands it as the game would: what the page-only browser tests share.

const CARD_COLUMNS = 4;
export const BLACK = '#30343c';
export const DARK_GRAY = '#707884';

export function emptyPayload() {
  return {
    menuVisible: false,
    hudVisible: false,
    modalVisible: false,
    blockPointer: false,
    leftLines: [],
    rightLines: [],
    centerLine: '',
    contentBlocks: [],
    toastText: '',
    modalKicker: '',
    modalTitle: '',
    modalBody: '',
    modalLines: [],
    primaryAction: '',
    primaryLabel: '',
    secondaryAction: '',
    secondaryLabel: '',
  };
}

export const MENU = { ...emptyPayload(), menuVisible: true, blockPointer: true };

const WORDS = [
  '빨간 컵',
  '파란 책',
  '노란 꽃',
  '초록 우산',
  '빨간 가방',
  '파란 모자',
  '노란 컵',
  '초록 책',
  '빨간 열쇠',
  '파란 우산',
  '노란 모자',
  '초록 꽃',
];

// The board of an instruction: the instruction panel and eight cards (level one) or twelve at
// the game's rectangles for a 1440 by 900 canvas; the first `found` cards are found. The twelve
// cards come with the instructions of three and four steps, which take two lines: their panel is
// a line taller and the cards shorter.
export function board({
  prompt = '먼저 빨간 컵, 그다음 파란 책 눌러 주세요.',
  found = 0,
  toast = '',
  cells = 8,
  question = 1,
} = {}) {
  const panelHeight = cells === 8 ? 93 : 172;
  const height = cells === 8 ? 293 : 164;
  const cards = WORDS.slice(0, cells).map((text, index) => ({
    x: 140 + (index % CARD_COLUMNS) * 293,
    y: 126 + panelHeight + 16 + Math.floor(index / CARD_COLUMNS) * (height + 14),
    w: 279,
    h: height,
    text,
    fontSize: 49,
    fontWeight: 800,
    color: index < found ? DARK_GRAY : BLACK,
    paddingX: 8,
    paddingY: 6,
    lineHeight: 1.1,
  }));
  const instruction = {
    x: 140,
    y: 126,
    w: 1160,
    h: panelHeight,
    text: prompt,
    fontSize: 49,
    fontWeight: 800,
    color: BLACK,
    paddingX: 18,
    paddingY: 8,
    lineHeight: 1.2,
  };
  return {
    ...emptyPayload(),
    hudVisible: true,
    leftLines: [cells === 8 ? '단계 1' : '단계 15', `문항 ${question} / 4`],
    rightLines: [`${found} / ${cells === 8 ? 8 : 16}`],
    centerLine: '말한 차례대로 눌러 주세요.',
    contentBlocks: [instruction, ...cards],
    toastText: toast,
  };
}

// The longest instruction the game can give: four steps, each card named with two-syllable words.
export const LONGEST_PROMPT =
  '먼저 초록 우산, 그다음 빨간 열쇠, 세 번째로 노란 모자, 마지막으로 파란 우산 눌러 주세요.';

export const LEVEL_COMPLETE = {
  ...emptyPayload(),
  modalVisible: true,
  blockPointer: true,
  modalKicker: 'ROUND CLEAR',
  modalTitle: '단계를 마쳤습니다',
  modalBody: '다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.',
  modalLines: ['이번 단계에서 찾은 낱말 8 / 8'],
  primaryAction: 'next',
  primaryLabel: '다음 단계',
  secondaryAction: 'menu',
  secondaryLabel: '메인으로',
};

export const GAME_COMPLETE = {
  ...emptyPayload(),
  modalVisible: true,
  blockPointer: true,
  modalKicker: 'COMPLETE',
  modalTitle: '모든 단계를 마쳤습니다',
  modalBody: '메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.',
  modalLines: ['전체 찾은 낱말 236'],
  primaryAction: 'menu',
  primaryLabel: '메인으로',
};

export const GUIDE = {
  ...emptyPayload(),
  modalVisible: true,
  blockPointer: true,
  modalKicker: 'GUIDE',
  modalTitle: '게임 안내',
  modalBody: '메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.',
  primaryAction: 'menu',
  primaryLabel: '메인으로',
};

// A fresh context on the page at url; page.errors collects its page errors.
export async function openPage(
  browser,
  url,
  viewport = { width: 1440, height: 900 },
  options = {},
) {
  const context = await browser.newContext({ viewport, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route('**/dalvo_41.js', (route) =>
    route.fulfill({ contentType: 'text/javascript', body: '' }),
  );
  await page.goto(url);
  await page.evaluate(() => document.fonts.ready);
  page.errors = errors;
  return page;
}

// The page's clock made to stand still: after install() it would still run on with the real one,
// so that a slow machine's pause between two steps of a test moved the page's timers on.
export async function stopClock(page) {
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(60_000);
}

export function setState(page, payload) {
  return page.evaluate((text) => window.__nuvraGameUi.setState(text), JSON.stringify(payload));
}

export function consumeAll(page) {
  return page.evaluate(() => {
    const actions = [];
    for (let action = window.__nuvraGameUi.consumeAction(); action !== '';) {
      actions.push(action);
      action = window.__nuvraGameUi.consumeAction();
    }
    return actions;
  });
}
