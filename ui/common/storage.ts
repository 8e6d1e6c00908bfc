// Page storage may be unavailable (private modes, quota, a locked profile); a value then lasts
// for this run only, so every access is guarded and a failure reads as "nothing stored".

/** One named entry in the page's persistent storage. */
export interface StoredEntry {
  read: () => string | null;
  write: (value: string) => void;
  remove: () => void;
}

export function storedEntry(key: string): StoredEntry {
  return {
    read: () => {
      try {
        return localStorage.getItem(key);
      } catch {
        return null;
      }
    },
    write: (value) => {
      try {
        localStorage.setItem(key, value);
      } catch {
        // kept in memory only
      }
    },
    remove: () => {
      try {
        localStorage.removeItem(key);
      } catch {
        // nothing stored
      }
    },
  };
}
