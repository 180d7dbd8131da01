// Names that the game's C++ code defines as well: where the session log lives in the browser's
// file system, the name its CSV is downloaded under and the local-storage key of its mirror. The
// build also links this file into the runtime (each `export const` as a plain variable), so these
// are the only places the JavaScript side spells them.
export const DATA_DIR = '/dalvo_data';
export const LOG_DIR = DATA_DIR + '/session_logs';
export const DOWNLOAD_NAME = 'dalvo_41_instruction_following_sessions.csv';
export const LOG_PATH = LOG_DIR + '/' + DOWNLOAD_NAME;
// The whole-file copy of the log that earlier builds kept in local storage, beside the file in
// IndexedDB; read once to bring those rows over.
export const MIRROR_KEY = 'dalvo_41.sessions.csv';
// The first line of the CSV, as the game's logger writes it.
export const LOG_HEADER =
  'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,' +
  'wrong_actions,hints_used,restarts,score\r\n';
// The carers' file of one row per level played, kept and downloaded beside the session log, and
// its first line as the game writes it: a byte-order mark for spreadsheet programs, Korean names.
export const LEVELS_DOWNLOAD_NAME = 'dalvo_41_levels.csv';
// The one player there is today, under whose name the progress record keeps the level reached.
export const DEFAULT_PLAYER = '기본';
export const LEVELS_HEADER =
  '\ufeff시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,잘못 누름,단계 마침,걸린 시간(초),사용자 ID\r\n';
