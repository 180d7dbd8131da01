'use strict';

// Host page of 지시 따르기. The game draws only the board's panels on the canvas; this page draws
// every text from the state payload that the game hands over through window.__nuvraGameUi, sends
// the page buttons' actions back, and publishes where the canvas is shown so that touches can be
// mapped onto it (window.__nuvraCanvasMetrics).
(function () {
  const CANVAS_WIDTH = 1440;
  const DOWNLOAD_NAME = 'dalvo_41_instruction_following_sessions.csv';
  // Texts shrink to fit their rectangle down to this fraction of the size the game asked for.
  const SMALLEST_TEXT_SCALE = 0.3;
  // The live region keeps only the last few announcements; older ones have been read out.
  const LIVE_ANNOUNCEMENTS_KEPT = 3;

  const byId = (id) => document.getElementById(id);
  const canvas = byId('canvas');
  const stage = byId('stage');
  const hud = byId('hud');
  const hudLeft = byId('hud-left');
  const hudCenter = byId('hud-center');
  const hudRight = byId('hud-right');
  const blocksLayer = byId('blocks');
  const toast = byId('toast');
  const shield = byId('shield');
  const loading = byId('loading');
  const menu = byId('menu');
  const startButton = byId('start-button');
  const guideButton = byId('guide-button');
  const downloadButton = byId('download-button');
  const menuNote = byId('menu-note');
  const dialogLayer = byId('dialog-layer');
  const dialogKicker = byId('dialog-kicker');
  const dialogTitle = byId('dialog-title');
  const dialogLines = byId('dialog-lines');
  const dialogBody = byId('dialog-body');
  const dialogGuide = byId('dialog-guide');
  const dialogPrimary = byId('dialog-primary');
  const dialogSecondary = byId('dialog-secondary');
  const live = byId('live');

  // The runtime script reads this object when it loads, right after this file.
  window.Module = Object.assign(window.Module || {}, { canvas: canvas });

  // clientX and clientY stay absent until the first press, so the game can tell "none yet".
  const metrics = {
    left: 0,
    top: 0,
    width: 0,
    height: 0,
    viewportWidth: 0,
    viewportHeight: 0,
  };
  window.__nuvraCanvasMetrics = metrics;

  let scale = 1;
  let shownBlocks = [];
  let menuWasVisible = false;
  let shownDialog = '';
  let lastInstruction = '';
  let lastToast = '';
  const pendingActions = [];

  function updateMetrics() {
    const rect = canvas.getBoundingClientRect();
    metrics.left = rect.left;
    metrics.top = rect.top;
    metrics.width = rect.width;
    metrics.height = rect.height;
    metrics.viewportWidth = document.documentElement.clientWidth;
    metrics.viewportHeight = document.documentElement.clientHeight;
  }

  function relayout() {
    updateMetrics();
    scale = metrics.width > 0 ? metrics.width / CANVAS_WIDTH : 1;
    stage.style.setProperty('--s', String(scale));
    for (const shown of shownBlocks) {
      placeBlock(shown);
    }
  }

  function focusCanvas() {
    canvas.focus({ preventScroll: true });
  }

  // SDL reads the legacy keyCode, which a constructed KeyboardEvent leaves at 0.
  function sendKeyToCanvas(key, code, keyCode) {
    for (const type of ['keydown', 'keyup']) {
      const event = new KeyboardEvent(type, { key: key, code: code, bubbles: true, cancelable: true });
      Object.defineProperty(event, 'keyCode', { value: keyCode });
      Object.defineProperty(event, 'which', { value: keyCode });
      canvas.dispatchEvent(event);
    }
  }

  function queueAction(action) {
    if (action) {
      pendingActions.push(action);
    }
  }

  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function list(value) {
    return Array.isArray(value) ? value : [];
  }

  function fillLines(container, lines, tag) {
    container.replaceChildren(
      ...list(lines).map((line) => {
        const element = document.createElement(tag);
        element.textContent = text(line);
        return element;
      }),
    );
  }

  function announce(message) {
    if (!message) {
      return;
    }
    const element = document.createElement('p');
    element.textContent = message;
    live.append(element);
    while (live.childElementCount > LIVE_ANNOUNCEMENTS_KEPT) {
      live.firstElementChild.remove();
    }
  }

  function number(value, fallback) {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : fallback;
  }

  function fits(element, inner, paddingY) {
    const availableHeight = element.clientHeight - 2 * paddingY;
    return inner.scrollWidth <= inner.clientWidth && inner.offsetHeight <= availableHeight + 0.5;
  }

  // The largest size up to the game's own at which the text fits its rectangle; never larger.
  function fitText(element, inner, fontSize, paddingY) {
    element.style.fontSize = fontSize + 'px';
    if (fits(element, inner, paddingY)) {
      return;
    }
    let low = fontSize * SMALLEST_TEXT_SCALE;
    let high = fontSize;
    for (let step = 0; step < 10; step += 1) {
      const middle = (low + high) / 2;
      element.style.fontSize = middle + 'px';
      if (fits(element, inner, paddingY)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    element.style.fontSize = low + 'px';
  }

  function placeBlock(shown) {
    const block = shown.block;
    const element = shown.element;
    const paddingX = number(block.paddingX, 0) * scale;
    const paddingY = number(block.paddingY, 0) * scale;
    element.style.left = number(block.x, 0) * scale + 'px';
    element.style.top = number(block.y, 0) * scale + 'px';
    element.style.width = number(block.w, 0) * scale + 'px';
    element.style.height = number(block.h, 0) * scale + 'px';
    element.style.padding = paddingY + 'px ' + paddingX + 'px';
    element.style.fontWeight = text(block.fontWeight);
    element.style.lineHeight = text(block.lineHeight);
    element.style.color = text(block.color);
    element.style.backgroundColor = text(block.bgColor);
    element.style.borderColor = text(block.borderColor);
    fitText(element, shown.inner, number(block.fontSize, 16) * scale, paddingY);
  }

  function renderBlocks(blocks) {
    shownBlocks = blocks.map((block) => {
      const element = document.createElement('div');
      element.className = 'block';
      const inner = document.createElement('div');
      inner.className = 'block-text';
      inner.textContent = text(block && block.text);
      element.append(inner);
      return { block: block || {}, element: element, inner: inner };
    });
    blocksLayer.replaceChildren(...shownBlocks.map((shown) => shown.element));
    for (const shown of shownBlocks) {
      placeBlock(shown);
    }
  }

  function renderHud(state) {
    hud.hidden = !state.hudVisible;
    fillLines(hudLeft, state.leftLines, 'p');
    fillLines(hudRight, state.rightLines, 'p');
    hudCenter.textContent = text(state.centerLine);
  }

  function renderToast(state) {
    const message = text(state.toastText);
    toast.textContent = message;
    toast.hidden = message === '';
    if (message !== lastToast) {
      announce(message);
    }
    lastToast = message;
  }

  function setButton(button, action, label) {
    button.textContent = text(label);
    button.dataset.action = text(action);
    button.hidden = text(action) === '';
  }

  // The guide dialog shows the game's guide text, which the build writes beside the page: the
  // state payload names the dialog but does not carry its text.
  let guideText = '';
  let guideShown = false;
  fetch('guide.txt')
    .then((response) => (response.ok ? response.text() : ''))
    .then((body) => {
      guideText = body;
      showGuide(guideShown);
    })
    .catch(() => {});

  function showGuide(shown) {
    guideShown = shown;
    dialogGuide.textContent = shown ? guideText : '';
    dialogGuide.hidden = !shown || guideText === '';
  }

  function renderDialog(state) {
    const visible = Boolean(state.modalVisible);
    showGuide(visible && text(state.modalKicker) === 'GUIDE');
    dialogLayer.hidden = !visible;
    dialogKicker.textContent = text(state.modalKicker);
    dialogTitle.textContent = text(state.modalTitle);
    dialogBody.textContent = text(state.modalBody);
    fillLines(dialogLines, state.modalLines, 'li');
    dialogLines.hidden = dialogLines.childElementCount === 0;
    setButton(dialogPrimary, state.primaryAction, state.primaryLabel);
    setButton(dialogSecondary, state.secondaryAction, state.secondaryLabel);
    // A newly opened dialog takes the keyboard focus, so Space and Enter answer its main button.
    const identity = visible ? text(state.modalKicker) + '\n' + text(state.modalTitle) : '';
    if (identity !== '' && identity !== shownDialog) {
      (dialogPrimary.hidden ? dialogSecondary : dialogPrimary).focus({ preventScroll: true });
    }
    shownDialog = identity;
  }

  function renderMenu(state) {
    const visible = Boolean(state.menuVisible);
    menu.hidden = !visible;
    if (visible && !menuWasVisible) {
      menuNote.textContent = '';
      startButton.focus({ preventScroll: true });
    }
    menuWasVisible = visible;
  }

  function render(state) {
    loading.hidden = true;
    shield.hidden = !state.blockPointer;
    renderMenu(state);
    renderHud(state);
    const blocks = state.hudVisible ? list(state.contentBlocks) : [];
    renderBlocks(blocks);
    // The instruction's block comes first; it is read out whenever it changes.
    const instruction = blocks.length > 0 ? text(blocks[0] && blocks[0].text) : '';
    if (instruction !== lastInstruction) {
      announce(instruction);
    }
    lastInstruction = instruction;
    renderToast(state);
    renderDialog(state);
  }

  window.__nuvraGameUi = {
    focusCanvas: focusCanvas,
    consumeAction: function () {
      return pendingActions.length > 0 ? pendingActions.shift() : '';
    },
    setState: function (json) {
      render(JSON.parse(json));
    },
  };

  // Capturing on window runs before the game's own handlers on the canvas see the press. SDL's
  // mouse handler prevents the default action, so the browser would not focus the canvas itself.
  window.addEventListener(
    'pointerdown',
    (event) => {
      updateMetrics();
      metrics.clientX = event.clientX;
      metrics.clientY = event.clientY;
      if (event.target === canvas) {
        focusCanvas();
      }
    },
    { capture: true },
  );

  // Escape belongs to the game (it leaves the guide), also while a dialog button has the focus.
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && event.target !== canvas && !dialogLayer.hidden) {
      event.preventDefault();
      focusCanvas();
      sendKeyToCanvas('Escape', 'Escape', 27);
    }
  });

  startButton.addEventListener('click', () => queueAction('start'));
  // The page protocol has no guide action: the guide opens with the game's own I key.
  guideButton.addEventListener('click', () => {
    focusCanvas();
    sendKeyToCanvas('i', 'KeyI', 73);
  });
  for (const button of [dialogPrimary, dialogSecondary]) {
    button.addEventListener('click', () => queueAction(button.dataset.action));
  }

  downloadButton.addEventListener('click', () => {
    const reader = window.Module && window.Module.dalvoReadLog;
    const csv = typeof reader === 'function' ? reader() : null;
    if (!csv) {
      menuNote.textContent = '아직 남은 기록이 없습니다. 게임을 한 번 하고 나면 내려받을 수 있습니다.';
      return;
    }
    const url = URL.createObjectURL(new Blob([csv], { type: 'text/csv;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = DOWNLOAD_NAME;
    document.body.append(link);
    link.click();
    link.remove();
    // The download has started by then; the address is not needed any more.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    menuNote.textContent = '기록 파일을 내려받았습니다.';
  });

  // Closing or reloading the tab is how the browser closes the game's window: the game writes the
  // running session as stopped while the page can still save it.
  window.addEventListener('pagehide', () => {
    const closing = window.Module && window.Module._dalvo_page_closing;
    if (typeof closing === 'function') {
      try {
        closing();
      } catch (error) {
        // The runtime has not started yet, so there is no session to write.
      }
    }
  });

  // A page brought back from the browser's back-forward cache has already written its session as
  // stopped; starting afresh keeps every later session recorded.
  window.addEventListener('pageshow', (event) => {
    if (event.persisted) {
      window.location.reload();
    }
  });

  new ResizeObserver(relayout).observe(canvas);
  window.addEventListener('resize', relayout);
  relayout();
})();
