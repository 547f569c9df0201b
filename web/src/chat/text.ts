// Small text tests shared by the chat modules.
export const hasText = (text: string) => /\S/.test(text);
