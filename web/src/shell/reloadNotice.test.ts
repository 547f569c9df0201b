import { beforeEach, describe, expect, test } from "vitest";
import { useToastStore } from "../ui/toastStore";
import { RELOAD_NOTICES, RELOAD_NOTICE_MS, showReloadNotice } from "./reloadNotice";

function page(search: string) {
  const replaced: string[] = [];
  return {
    replaced,
    location: { search, pathname: "/index.html", hash: "" },
    history: { replaceState: (_state: unknown, _title: string, url?: string | URL | null) => void replaced.push(String(url)) },
  };
}

beforeEach(() => useToastStore.setState({ toasts: [] }));

describe("the notice of a page loaded again by the program", () => {
  test.each([
    ["?reloaded=crashed", RELOAD_NOTICES.crashed, ["/index.html"]],
    ["?reloaded=memory", RELOAD_NOTICES.memory, ["/index.html"]],
    ["?reloaded=other", null, ["/index.html"]],
    ["", null, []],
  ])("%s", (search, notice, replaced) => {
    const address = page(search);
    expect(showReloadNotice(address)).toBe(notice);
    expect(address.replaced).toEqual(replaced);
    const toasts = useToastStore.getState().toasts.map((entry) => [entry.kind, entry.message, entry.duration]);
    expect(toasts).toEqual(notice ? [["error", notice, RELOAD_NOTICE_MS]] : []);
  });
});
