import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { toast, toastId, useToastStore } from "./toastStore";

beforeEach(() => {
  vi.useFakeTimers();
  useToastStore.setState({ toasts: [] });
});
afterEach(() => vi.useRealTimers());

const live = () => useToastStore.getState().toasts.map((t) => t.message);

test.each([
  ["success", () => toast.success("s"), 3000],
  ["error", () => toast.error("e"), 4500],
  ["info", () => toast.info("i"), 3000],
  ["error with a duration", () => toast.error("e", 1000), 1000],
])("a %s toast stays its duration", (_label, raise, duration) => {
  raise();
  expect(useToastStore.getState().toasts[0].duration).toBe(duration);
  vi.advanceTimersByTime(duration - 1);
  expect(live()).toHaveLength(1);
  vi.advanceTimersByTime(1);
  expect(live()).toHaveLength(0);
});

test("duration 0 stays until dismissed; dismissing an unknown id changes nothing", () => {
  const id = toast.info("stay", 0);
  vi.advanceTimersByTime(3_600_000);
  const before = useToastStore.getState();
  before.dismiss("info-0-zzzz");
  expect(useToastStore.getState()).toBe(before);
  before.dismiss(id);
  expect(live()).toEqual([]);
});

test("ids carry the kind, the time and four base-36 characters", () => {
  expect(toastId("error", 1700000000000, 0.123456789)).toBe(`error-1700000000000-${(0.123456789).toString(36).slice(2, 6)}`);
  vi.setSystemTime(42);
  expect(toast.success("x")).toMatch(/^success-42-[0-9a-z]{1,4}$/);
});
