import { Fragment } from "react";
import { useBookmarksStore, type Bookmark } from "../../stores/bookmarks";
import { IconBookmark, IconClose } from "../../ui/icons";
import { toast } from "../../ui/toastStore";

/** One chip per bookmark in list order; a "·" stands where the kind changes between neighbours. */
export function BookmarksBar({ items, onOpen }: { items: readonly Bookmark[]; onOpen(url: string): void }) {
  const remove = (bookmark: Bookmark) => {
    useBookmarksStore.getState().remove(bookmark.id);
    toast.info(`Removed ${bookmark.title}`);
  };
  return (
    <nav className="vantel-browser-bookmarks" aria-label="Bookmarks">
      {items.map((bookmark, index) => (
        <Fragment key={bookmark.id}>
          {index > 0 && items[index - 1].kind !== bookmark.kind && (
            <span className="vantel-browser-bookmark-sep" aria-hidden="true">·</span>
          )}
          <span className={`vantel-browser-bookmark vantel-browser-bookmark-${bookmark.kind}`} data-bookmark-id={bookmark.id}>
            <button type="button" className="vantel-browser-bookmark-open" title={bookmark.url} onClick={() => onOpen(bookmark.url)}>
              <IconBookmark size={10} />
              <span>{bookmark.title}</span>
            </button>
            <button
              type="button"
              className="vantel-browser-bookmark-remove"
              title={`Remove ${bookmark.title}`}
              aria-label={`Remove ${bookmark.title}`}
              onClick={() => remove(bookmark)}
            >
              <IconClose size={9} />
            </button>
          </span>
        </Fragment>
      ))}
    </nav>
  );
}
