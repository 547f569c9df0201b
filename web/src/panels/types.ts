/** What every panel body is given: its panel's id and the panel's payload, if any. */
export interface PanelBodyProps {
  panelId: string;
  payload?: unknown;
}
