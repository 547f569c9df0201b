// The Markdown chunk: GitHub extensions, highlighted code blocks, links that
// open outside the window, remote images held until asked for. Raw HTML in the text is shown as text, never
// interpreted. `MarkdownView` loads this module after the first screen.
import ReactMarkdown, { type Components } from "react-markdown";
import rehypeHighlight from "rehype-highlight";
import remarkGfm from "remark-gfm";
import { CodeBlock, codeLanguage, nodeText, type HastNode } from "./CodeBlock";
import { AnswerImage } from "./RemoteImage";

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
  img: ({ src, alt, title }) => <AnswerImage src={typeof src === "string" ? src : undefined} alt={alt} title={title} />,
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

/** The text as Markdown, without the wrapper `MarkdownView` puts around it. */
export function MarkdownContent({ content }: { content: string }) {
  return (
    <ReactMarkdown remarkPlugins={allRemarkPlugins} rehypePlugins={rehypePlugins} components={components}>
      {content}
    </ReactMarkdown>
  );
}
