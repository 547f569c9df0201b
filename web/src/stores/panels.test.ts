import { beforeEach, describe, expect, test } from "vitest";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { createPanelsStore, setCloseGuard } from "./panels";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
});

const ids = (store: ReturnType<typeof createPanelsStore>) => store.getState().panels.map((p) => p.id);

describe("close guards", () => {
  test.each([
    ["closePanel", (store: ReturnType<typeof createPanelsStore>, id: string) => store.getState().closePanel(id)],
    ["closeFocused", (store: ReturnType<typeof createPanelsStore>) => store.getState().closeFocused()],
  ])("%s asks the panel's guard and keeps the panel when it says no", (_name, close) => {
    const store = createPanelsStore(() => storage);
    store.getState().addPanel("code", true);
    const code = store.getState().panels.find((p) => p.type === "code")!.id;
    let answer = false;
    let asked = 0;
    const remove = setCloseGuard(code, () => {
      asked += 1;
      return answer;
    });
    close(store, code);
    expect(asked).toBe(1);
    expect(ids(store)).toContain(code);
    answer = true;
    close(store, code);
    expect(ids(store)).not.toContain(code);
    remove();
  });

  test("a removed guard is no longer asked, and another panel's guard is not asked", () => {
    const store = createPanelsStore(() => storage);
    store.getState().addPanel("code", true);
    const [first, code] = ids(store);
    const remove = setCloseGuard(code, () => false);
    store.getState().closePanel(first);
    expect(ids(store)).toEqual([code]);
    remove();
    store.getState().closePanel(code);
    expect(ids(store)).toEqual([]);
  });
});
