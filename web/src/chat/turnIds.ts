// Provisional turn ids: "turn-", a page-wide counter raised before each use,
// "-" and the epoch milliseconds. The stored id replaces one when its turn has
// been stored.
let counter = 0;

export function provisionalTurnId(now = Date.now()): string {
  counter += 1;
  return `turn-${counter}-${now}`;
}

export const isProvisionalId = (id: string) => /^turn-\d+-\d+$/.test(id);
