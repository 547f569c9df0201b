// The Browser's bookmarks, kept across runs. The defaults are a few built-in
// entries; since a stored list replaces the defaults whole, a removed
// built-in entry stays removed.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistOptions, type FieldCheck } from "./persisted";

export type BookmarkKind = "internal" | "site";

export interface Bookmark {
  id: string;
  title: string;
  url: string;
  kind: BookmarkKind;
}

export interface BookmarksFields {
  items: Bookmark[];
}

export interface BookmarksState extends BookmarksFields {
  add(title: string, url: string, kind: BookmarkKind): void;
  remove(id: string): void;
}

export const BOOKMARKS_KEY = "vantel.bookmarks";

export const BUILT_IN_BOOKMARKS: readonly Bookmark[] = [
  { id: "bm-search", title: "DuckDuckGo", url: "https://duckduckgo.com/", kind: "internal" },
  { id: "bm-wikipedia", title: "Wikipedia", url: "https://en.wikipedia.org/", kind: "internal" },
  { id: "bm-mdn", title: "MDN Web Docs", url: "https://developer.mozilla.org/", kind: "internal" },
];

export const newBookmarkId = (now = Date.now(), random = Math.random) => `bm-${now}-${Math.floor(random() * 1000)}`;

/** A stored list; entries that are not whole bookmarks are dropped. */
const checkItems: FieldCheck<Bookmark[]> = (value) => {
  if (!Array.isArray(value)) return undefined;
  return value.filter(
    (entry): entry is Bookmark =>
      !!entry &&
      typeof entry === "object" &&
      typeof entry.id === "string" &&
      typeof entry.title === "string" &&
      typeof entry.url === "string" &&
      (entry.kind === "internal" || entry.kind === "site"),
  ).map(({ id, title, url, kind }) => ({ id, title, url, kind }));
};

export const createBookmarksStore = (getStorage?: () => Storage | null) =>
  create<BookmarksState>()(
    persist(
      (set) => ({
        items: BUILT_IN_BOOKMARKS.map((bookmark) => ({ ...bookmark })),
        add: (title, url, kind) => set((state) => ({ items: [...state.items, { id: newBookmarkId(), title, url, kind }] })),
        remove: (id) => set((state) => ({ items: state.items.filter((bookmark) => bookmark.id !== id) })),
      }),
      persistOptions<BookmarksState, BookmarksFields>(BOOKMARKS_KEY, { items: checkItems }, getStorage),
    ),
  );

export const useBookmarksStore = createBookmarksStore();
