// Loaded on first use, in a chunk of its own.
import { useEffect, useMemo, useState } from "react";
import { shellApi } from "../../ipc/shell";
import { keyLabel } from "../../ui/keyLabel";
import { hostOf } from "../../stores/address";
import { useBookmarksStore } from "../../stores/bookmarks";
import { useConversationsStore } from "../../stores/conversations";
import { corpusFigures, DEFAULT_DB_PATH, storagePath } from "../records";
import { StatGrid } from "../StatTile";
import { ViewFrame, ViewSection } from "../ViewFrame";

/** Where the conversation store lies, as the native side reports its data folder; the usual place until it answers. */
function useStoragePath(): string {
  const [shown, setShown] = useState(DEFAULT_DB_PATH);
  useEffect(() => {
    let live = true;
    void (async () => {
      let dataDir: string;
      try {
        dataDir = await shellApi.appDataDir();
      } catch {
        return;
      }
      if (typeof dataDir !== "string" || dataDir === "") return;
      const home = await shellApi.homeDir().catch(() => null);
      if (live) setShown(storagePath(dataDir, typeof home === "string" ? home : null));
    })();
    return () => {
      live = false;
    };
  }, []);
  return shown;
}

function Corpus() {
  const list = useConversationsStore((s) => s.list);
  const figures = useMemo(() => corpusFigures(list, Date.now()), [list]);
  const where = useStoragePath();
  const tiles: [number, string][] = [
    [figures.conversations, "conversations"],
    [figures.turns, "total turns"],
    [figures.chars, "chars (preview-derived)"],
    [figures.days, "days of history"],
  ];
  return (
    <ViewSection title="Local conversation corpus">
      <StatGrid figures={tiles} />
      <p className="vantel-view-note">
        Persisted in SQLite at <code className="vantel-storage-path">{where}</code>. Full-text searchable via the command palette ({keyLabel("K")}).
      </p>
    </ViewSection>
  );
}

function References() {
  const items = useBookmarksStore((s) => s.items);
  return (
    <ViewSection title="Pinned references">
      {items.length === 0 ? (
        <p className="vantel-empty-line">No bookmarks.</p>
      ) : (
        <ul className="vantel-reference-list">
          {items.map((bookmark) => (
            <li key={bookmark.id} className="vantel-reference">
              <span className="vantel-reference-title">{bookmark.title}</span>
              <span className="vantel-reference-host">{hostOf(bookmark.url)}</span>
            </li>
          ))}
        </ul>
      )}
    </ViewSection>
  );
}

export default function DatasetsView() {
  return (
    <ViewFrame name="DatasetsView"
      title="Datasets"
      subtitle="Local corpora available to the operator. Kestrane-side training datasets will appear here once the engine exposes a metadata channel."
    >
      <Corpus />
      <References />
      <ViewSection title="Kestrane training corpus">
        <p className="vantel-empty-line">
          Not yet connected. The headless CLI does not currently expose dataset metadata. When it does, this section will show entry counts, on-disk size, and a searchable browser. Until then this surface stays empty rather than showing placeholder numbers.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
