import { describe, expect, it } from "vitest";
import { FARM_DEFAULT_BASE_URL } from "../../stores/farmSettings";
import { back, canGoBack, canGoForward, currentAddress, forward, initialAddress, navigate, START_PAGE, startHistory } from "./history";

const visit = (...texts: string[]) => texts.reduce(navigate, startHistory("https://a.org/"));

describe("the Browser's history", () => {
  it("drops the forward entries when a new address follows going back", () => {
    const twiceBack = back(back(visit("b.org", "c.org")));
    expect(currentAddress(twiceBack)).toBe("https://a.org/");
    expect(canGoForward(twiceBack)).toBe(true);
    const next = navigate(twiceBack, "d.org");
    expect(next.entries).toEqual(["https://a.org/", "https://d.org"]);
    expect(canGoForward(next)).toBe(false);
  });

  it("keeps the forward entries when the current address is asked for again", () => {
    const oneBack = back(visit("b.org", "c.org"));
    expect(navigate(oneBack, "  b.org ")).toBe(oneBack);
    expect(navigate(oneBack, "   ")).toBe(oneBack);
    expect(currentAddress(forward(oneBack))).toBe("https://c.org");
  });

  it("stops at both ends", () => {
    const start = startHistory("https://a.org/");
    expect(canGoBack(start)).toBe(false);
    expect(back(start)).toBe(start);
    expect(forward(start)).toBe(start);
  });

  it("starts at the home page of the farm's built-in site, a service on this machine", () => {
    const start = new URL(START_PAGE);
    expect(start.origin).toBe(new URL(FARM_DEFAULT_BASE_URL).origin);
    expect(start.pathname + start.search + start.hash).toBe("/");
    expect(start.hostname).toBe("127.0.0.1");
  });

  it.each([
    [{ url: "example.org/docs" }, "https://example.org/docs"],
    [{ url: "http://127.0.0.1:8080/x" }, "http://127.0.0.1:8080/x"],
    [{ url: "javascript:alert(1)" }, "https://duckduckgo.com/?q=javascript%3Aalert(1)"],
    [{ url: "file:///etc/passwd" }, "https://duckduckgo.com/?q=file%3A%2F%2F%2Fetc%2Fpasswd"],
    [{ url: "  " }, START_PAGE],
    [{ url: 42 }, START_PAGE],
    ["example.org", START_PAGE],
    [undefined, START_PAGE],
  ])("starts a panel with payload %j at %j", (payload, address) => {
    expect(initialAddress(payload)).toBe(address);
  });
});
