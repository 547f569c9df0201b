// Readings of values that came over the bridge from outside the program, whose
// kind the page cannot count on: each gives the page one kind to work with.

/** A field as text: null or absent gives "", a number or other value its text form. */
export function textOf(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value;
  if (typeof value === "object") {
    try {
      return JSON.stringify(value) ?? "";
    } catch {
      return String(value);
    }
  }
  return String(value);
}

/** The field when it is text, else null. */
export const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
