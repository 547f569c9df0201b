/** Hands the operator's text to the send pipeline. */
export type SendChat = (text: string) => void | Promise<void>;
