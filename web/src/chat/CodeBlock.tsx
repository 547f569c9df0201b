// A fenced block of rendered Markdown: its language, a copy button and the
// highlighted code. It ships with the page, so the Markdown chunk stays the
// parser and the highlighter alone.
import type { ReactNode } from "react";
import { IconCheck, IconCopy } from "../ui/icons";
import { toast } from "../ui/toastStore";
import { copyText } from "./clipboard";
import { useTimedFlag } from "./useFlag";

export interface HastNode {
  type: string;
  value?: string;
  children?: HastNode[];
}

/** The text of a syntax-tree node with all markup removed. */
export function nodeText(node: HastNode | undefined): string {
  if (!node) return "";
  if (node.type === "text") return node.value ?? "";
  return (node.children ?? []).map(nodeText).join("");
}

export function codeLanguage(className: string | undefined): string | null {
  const match = /(?:^|\s)language-([A-Za-z0-9_-]+)/.exec(className ?? "");
  return match ? match[1] : null;
}

export function CodeBlock({ language, children, raw }: { language: string | null; children?: ReactNode; raw: string }) {
  const [copied, markCopied] = useTimedFlag(1400);
  const copy = () =>
    copyText(raw.endsWith("\n") ? raw.slice(0, -1) : raw).then(
      () => {
        markCopied();
        toast.success("Code copied");
      },
      () => toast.error("Clipboard unavailable"),
    );
  return (
    <div className="vantel-codeblock">
      <div className="vantel-codeblock-bar">
        <span className="vantel-codeblock-lang">{language ?? "text"}</span>
        <button type="button" title="Copy code block" onClick={copy}>
          {copied ? <IconCheck size={11} /> : <IconCopy size={11} />}
          {copied ? "copied" : "copy"}
        </button>
      </div>
      <pre>
        <code className={`hljs${language ? ` language-${language}` : ""}`}>{children}</code>
      </pre>
    </div>
  );
}
