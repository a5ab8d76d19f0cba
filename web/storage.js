// The statistics the page keeps in the browser. The lifetime money in and out lives in IndexedDB;
// a run's money is added to what the storage holds at the moment of saving, in one transaction,
// so that tabs playing at the same time all count. A run in progress is journalled in local
// storage (written at once, as its money changes and when the tab goes), and a journal that a
// closed or reloaded tab left is folded in at the next start. Every run's money already added is
// kept beside the totals, so that a journal folded twice (two tabs starting at once) or a run
// saved after its journal was folded adds only what was not added yet.
'use strict';

const KarmuStorage = (() => {
  const DB = 'karmu';
  const TOTALS = 'totals';   // one record: { in, out, divisor }
  const RUNS = 'runs';       // by run: the money of it already added, { in, out, at }
  const KEY = 'karmu.til';
  const JOURNAL = 'karmu.run.';  // + the run: { in, out } of a run in progress
  // What the page's earlier versions kept: Emscripten's IDBFS database of the folder /save.
  const OLD_DB = '/save';
  const OLD_STORE = 'FILE_DATA';
  const OLD_FILE = '/save/karmu.til';
  const INT32_MAX = 2147483647;
  const INT32_MIN = -2147483648;

  const held = (v) => Math.min(INT32_MAX, Math.max(INT32_MIN, v));

  // The leading number of a line as atol reads it; none gives 0.
  function leadingNumber(line) {
    const m = /^[ \t]*([+-]?)0*(\d*)/.exec(line || '');
    const digits = m[2] || '0';
    const value = digits.length > 10 ? INT32_MAX : Number(digits);
    return held(m[1] === '-' ? -value : value);
  }

  // The statistics file's text for the game: the totals, the payout percentage, the divisor.
  function fileText(t) {
    const percent = t.in > 0 ? (Math.trunc((t.out * 100) / t.in) << 16) >> 16 : 0;
    return `${t.in}\r\n${t.out}\r\n${percent}\r\n(dpros=${t.divisor})\r\n`;
  }

  function totalsOf(text) {
    const lines = text.split('\n');
    const divisor = /\(dpros=(-?\d+)\)/.exec(lines[3] || '');
    return { in: leadingNumber(lines[0]), out: leadingNumber(lines[1]), divisor: divisor ? Number(divisor[1]) : 8 };
  }

  let database = null;
  let old = null;  // the totals of an earlier version's file, taken over when the storage has none

  function opened(request, upgrade) {
    return new Promise((resolve, reject) => {
      request.onupgradeneeded = () => upgrade(request);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('the storage is held by another version of the page'));
    });
  }

  // The file of an earlier version, or null; never creates its database.
  async function oldTotals() {
    try {
      const db = await opened(indexedDB.open(OLD_DB), (r) => r.transaction.abort());
      try {
        if (!db.objectStoreNames.contains(OLD_STORE)) return null;
        const record = await new Promise((resolve, reject) => {
          const r = db.transaction(OLD_STORE, 'readonly').objectStore(OLD_STORE).get(OLD_FILE);
          r.onsuccess = () => resolve(r.result);
          r.onerror = () => reject(r.error);
        });
        return record && record.contents ? totalsOf(new TextDecoder().decode(record.contents)) : null;
      } finally {
        db.close();
      }
    } catch (e) {
      return null;  // none there
    }
  }

  // Opens the storage; throws when the browser has none or refuses it.
  async function open() {
    if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('this browser has no IndexedDB');
    database = await opened(indexedDB.open(DB, 1), (r) => {
      r.result.createObjectStore(TOTALS);
      r.result.createObjectStore(RUNS);
    });
    old = await oldTotals();
  }

  // In one transaction: the money of `run` not added yet is added to the totals the storage holds.
  function settle(run, money) {
    return new Promise((resolve, reject) => {
      const t = database.transaction([TOTALS, RUNS], 'readwrite');
      const totals = t.objectStore(TOTALS);
      const runs = t.objectStore(RUNS);
      let stored;
      let added;
      let left = 2;
      const both = () => {
        if (--left > 0) return;
        const base = stored || old || { in: 0, out: 0, divisor: 8 };
        const before = added || { in: 0, out: 0 };
        if (money.in === before.in && money.out === before.out && stored) return;
        totals.put({ in: held(base.in + money.in - before.in), out: held(base.out + money.out - before.out),
          divisor: money.divisor || base.divisor }, KEY);
        runs.put({ in: money.in, out: money.out, at: Date.now() }, run);
      };
      totals.get(KEY).onsuccess = (e) => { stored = e.target.result; both(); };
      runs.get(run).onsuccess = (e) => { added = e.target.result; both(); };
      t.oncomplete = () => resolve();
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error || new Error('the save was cut short'));
    });
  }

  // The statistics file as the storage holds it now, "" when it holds none.
  function load() {
    return new Promise((resolve, reject) => {
      const r = database.transaction(TOTALS, 'readonly').objectStore(TOTALS).get(KEY);
      r.onsuccess = () => {
        const t = r.result || old;
        resolve(t ? fileText(t) : '');
      };
      r.onerror = () => reject(r.error);
    });
  }

  // ---- the journal: local storage, written at once --------------------------------------------------

  function journal(run, money) {
    try {
      localStorage.setItem(JOURNAL + run, JSON.stringify({ in: money.in, out: money.out }));
      return true;
    } catch (e) {
      return false;  // no local storage here: a closed tab loses its run
    }
  }

  function forget(run) {
    try {
      localStorage.removeItem(JOURNAL + run);
    } catch (e) {
      // no local storage: nothing to forget
    }
  }

  // Folds in the journals that tabs left (their runs' money not added yet), each then forgotten.
  async function foldJournals() {
    let left = [];
    try {
      for (let i = 0; i < localStorage.length; ++i) {
        const key = localStorage.key(i);
        if (key && key.startsWith(JOURNAL)) left.push(key.slice(JOURNAL.length));
      }
    } catch (e) {
      left = [];
    }
    for (const run of left) {
      let money = null;
      try {
        money = JSON.parse(localStorage.getItem(JOURNAL + run));
      } catch (e) {
        money = null;
      }
      if (money && Number.isInteger(money.in) && Number.isInteger(money.out)) await settle(run, money);
      forget(run);
    }
  }

  const newRun = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

  return { open, load, settle, journal, forget, foldJournals, newRun, totalsOf };
})();
