// Whether the conversation list folds beside one to four open panels at four
// window widths: the cases the fold rule's unit test and the page test of the
// list in the real layout both hold.
export const ONE = ["ai"];
export const TWO = ["ai", "terminal"];
export const THREE = ["ai", "terminal", "code"];
export const FOUR = ["ai", "terminal", "code", "browser"];

export const LIST_FOLD_CASES = [
  [900, ONE, false],
  [900, TWO, true],
  [900, THREE, true],
  [900, FOUR, true],
  [1200, ONE, false],
  [1200, TWO, true],
  [1200, THREE, true],
  [1200, FOUR, true],
  [1600, ONE, false],
  [1600, TWO, false],
  [1600, THREE, true],
  [1600, FOUR, true],
  [1920, ONE, false],
  [1920, TWO, false],
  [1920, THREE, false],
  [1920, FOUR, true],
] as const;
