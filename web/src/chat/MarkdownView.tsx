// Assistant text as Markdown: GitHub extensions, highlighted code blocks with
// a copy button, links that open outside the window. Raw HTML in the text is
// shown as text, never interpreted.
import { memo, type ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import rehypeHighlight from "rehype-highlight";
import remarkGfm from "remark-gfm";
import { IconCheck, IconCopy } from "../ui/icons";
import { toast } from "../ui/toastStore";
import { copyText } from "./clipboard";
import { useTimedFlag } from "./useFlag";

interface HastNode {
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

const components: Components = {
  pre: ({ children }) => <>{children}</>,
  code({ className, children, node }) {
    if (!className) return <code className="vantel-md-inline-code">{children}</code>;
    return (
      <CodeBlock language={codeLanguage(className)} raw={nodeText(node as unknown as HastNode)}>
        {children}
      </CodeBlock>
    );
  },
  a: ({ href, children }) => (
    <a href={href} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  ),
};

const remarkPlugins = [remarkGfm];
// The highlighter registers its grammars when attached; attaching it once
// for the page, not once per rendered text, keeps long conversations quick.
const highlight = rehypeHighlight({ detect: true });
const sharedHighlight = () => highlight;
const rehypePlugins = [sharedHighlight];

/** Raw HTML becomes literal text before parsing sees it as markup. */
function htmlAsText(tree: { children?: unknown[] }) {
  const walk = (node: { type?: string; value?: string; children?: unknown[] }) => {
    if (node.type === "html") node.type = "text";
    node.children?.forEach((child) => walk(child as never));
  };
  walk(tree as never);
}
const remarkHtmlAsText = () => htmlAsText;
const allRemarkPlugins = [...remarkPlugins, remarkHtmlAsText];

export const MarkdownView = memo(function MarkdownView({ content, className }: { content: string; className?: string }) {
  return (
    <div className={["vantel-md", className].filter(Boolean).join(" ")}>
      <ReactMarkdown remarkPlugins={allRemarkPlugins} rehypePlugins={rehypePlugins} components={components}>
        {content}
      </ReactMarkdown>
    </div>
  );
});
