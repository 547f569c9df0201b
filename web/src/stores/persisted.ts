// The envelope every persisted store shares: one local-storage key holding
// {"state": {...persisted fields}, "version": 0}, written after every change
// and read synchronously when the store is created. Stored fields are checked
// one by one as they load; a field of the wrong type or shape keeps its
// default, so a damaged entry can never leave the page without its shell.
import type { PersistOptions, PersistStorage, StorageValue } from "zustand/middleware";

export const STORE_VERSION = 0;

/** Turns a stored value into a valid field value, or `undefined` to keep the default. */
export type FieldCheck<V> = (value: unknown) => V | undefined;
export type FieldChecks<S> = { [K in keyof S]: FieldCheck<S[K]> };

function localStore(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function envelopeStorage<S>(getStorage: () => Storage | null = localStore): PersistStorage<S> {
  return {
    getItem(name) {
      const storage = getStorage();
      if (!storage) return null;
      let text: string | null;
      try {
        text = storage.getItem(name);
      } catch (error) {
        console.warn(`${name}: local storage cannot be read; using defaults`, error);
        return null;
      }
      if (text === null) return null;
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        console.error(`${name}: stored value is not valid JSON; using defaults`);
        return null;
      }
      if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) {
        console.error(`${name}: stored value is not an envelope object; using defaults`);
        return null;
      }
      return parsed as StorageValue<S>;
    },
    setItem(name, value) {
      const storage = getStorage();
      if (!storage) {
        console.warn(`${name}: local storage is unavailable; keeping the change in memory only`);
        return;
      }
      try {
        storage.setItem(name, JSON.stringify(value));
      } catch (error) {
        console.warn(`${name}: could not write to local storage; keeping the change in memory only`, error);
      }
    },
    removeItem(name) {
      try {
        getStorage()?.removeItem(name);
      } catch {
        // nothing to remove from storage that cannot be reached
      }
    },
  };
}

/**
 * Shallow merge of a stored `state` over the defaults: each known field that
 * passes its check replaces its default, anything else keeps the default.
 */
export function mergeChecked<S extends object, T extends S>(
  name: string,
  checks: FieldChecks<S>,
  stored: unknown,
  current: T,
): T {
  if (stored === undefined || stored === null) return current;
  if (typeof stored !== "object" || Array.isArray(stored)) {
    console.error(`${name}: stored state is not an object; using defaults`);
    return current;
  }
  const next = { ...current };
  for (const key of Object.keys(checks) as (keyof S)[]) {
    if (!Object.prototype.hasOwnProperty.call(stored, key)) continue;
    const value = checks[key]((stored as Record<keyof S, unknown>)[key]);
    if (value === undefined) {
      console.error(`${name}: stored field "${String(key)}" has the wrong type or shape; using its default`);
      continue;
    }
    (next as S)[key] = value;
  }
  return next;
}

/** The persist options of a store kept under `name` with these field checks. */
export function persistOptions<T extends object, S extends object>(
  name: string,
  checks: FieldChecks<S>,
  getStorage?: () => Storage | null,
): PersistOptions<T, S> {
  const keys = Object.keys(checks) as (keyof S)[];
  return {
    name,
    version: STORE_VERSION,
    storage: envelopeStorage<S>(getStorage),
    partialize: (state) => {
      const out = {} as S;
      for (const key of keys) out[key] = (state as unknown as S)[key];
      return out;
    },
    merge: (stored, current) => mergeChecked(name, checks, stored, current as T & S) as T,
  };
}

export const isString: FieldCheck<string> = (v) => (typeof v === "string" ? v : undefined);
export const isBoolean: FieldCheck<boolean> = (v) => (typeof v === "boolean" ? v : undefined);
export const isStringOrNull: FieldCheck<string | null> = (v) => (v === null || typeof v === "string" ? v : undefined);
/** A list of strings; entries of another type are dropped. */
export const isStringList: FieldCheck<string[]> = (v) =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : undefined;
