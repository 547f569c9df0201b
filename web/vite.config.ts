import { createServer, defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { createElement, type FunctionComponent } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";

// The program's web view reads WOFF2, so the WOFF fallbacks that the font
// packages list would only add dead files to the embedded asset set.
function woff2Only(): Plugin {
  return {
    name: "vantel-woff2-only",
    enforce: "pre",
    transform(code, id) {
      if (!/@fontsource\/[^?]+\.css(\?|$)/.test(id)) return null;
      return code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, "");
    },
  };
}

// The faces the first screen draws (the splash's lockup, the title bar, the
// rail, the conversation list and panel, the status bar), in their Latin
// subset: the page asks for them with its first request, before the style
// sheet has been read, so the first screen does not repaint when they arrive.
const FIRST_SCREEN_FACES = [
  "outfit-latin-400",
  "outfit-latin-500",
  "outfit-latin-300",
  "jetbrains-mono-latin-400",
  "playfair-display-latin-500",
];

function preloadFirstScreenFaces(): Plugin {
  return {
    name: "vantel-preload-first-faces",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const files = Object.keys(context.bundle ?? {});
        return FIRST_SCREEN_FACES.map((face): HtmlTagDescriptor => {
          const file = files.find((name) => name.startsWith(`assets/${face}-normal-`) && name.endsWith(".woff2"));
          if (!file) throw new Error(`the build has no font file for ${face}: is its weight still imported in src/styles/fonts.ts?`);
          return {
            tag: "link",
            attrs: { rel: "preload", href: `./${file}`, as: "font", type: "font/woff2", crossorigin: "" },
            injectTo: "head",
          };
        });
      },
    },
  };
}

// Where the page document holds its first screen, inside the root element.
const FIRST_SCREEN_MARK = "<!--vantel:first-screen-->";
// The entry module keeps a fixed name, which the loader names.
const ENTRY = "assets/index.js";
// A view that draws no frames still loads the page soon.
const NO_FRAME_LIMIT_MS = 250;
// Where the policy is written: the program's, and the page tests' copy of it.
const POLICIES = ["../native/src/app/page_policy.hpp", "tests/page/harness.ts"];

// What the build reads of the page's modules (this configuration is checked without JSX).
interface AppModule {
  App: FunctionComponent;
}
interface SplashModule {
  SPLASH_KEY: string;
}

// The page document carries the App's first render (the splash), so the
// first frame shows it as soon as the style sheet and faces are read. The
// entry module is not in the document: WebKit holds the first frame while a
// script is still loading, so a small inline loader in the head asks for it
// once that frame is painted, and the entry then takes the drawn markup over
// (hydrates it). Before the body is read, the same loader marks the document
// in a session that has shown the splash, and the document's own style then
// hides the drawn splash until the entry replaces it. The policy allows
// scripts from the page's origin and this loader by its hash.
function firstScreen(): Plugin {
  let ours = false;
  let markup = "";
  let hints = "";
  let loader = "";
  return {
    name: "vantel-first-screen",
    apply: "build",
    configResolved(config) {
      // Only the program's page; the test pages built from this configuration have roots of their own.
      ours = config.root === import.meta.dirname;
    },
    async buildStart() {
      if (!ours) return;
      const server = await createServer({
        configFile: false,
        root: import.meta.dirname,
        plugins: [react()],
        server: { middlewareMode: true, hmr: false, ws: false },
        appType: "custom",
        logLevel: "silent",
      });
      let app: AppModule;
      let splash: SplashModule;
      try {
        app = (await server.ssrLoadModule("/src/App.tsx")) as AppModule;
        splash = (await server.ssrLoadModule("/src/shell/Splash.tsx")) as SplashModule;
      } finally {
        await server.close();
      }
      // The App's first render where the session has not shown the splash
      // (the build has no session storage) and no frame is painted yet.
      const drawn = renderToStaticMarkup(createElement(app.App));
      // The renderer puts its resource hints (the lockup's image) first; they belong in the head.
      const lead = /^(?:<link [^>]*\/>)*/.exec(drawn)![0];
      hints = lead.replace(/\/>/g, ">");
      markup = drawn.slice(lead.length);
      // Kept to one line: the policy allows it by the hash of exactly this text.
      loader =
        `try{if(sessionStorage.getItem(${JSON.stringify(splash.SPLASH_KEY)})==="1")document.documentElement.dataset.splash="seen"}catch(e){}` +
        `(function(){var load=function(){import("./${ENTRY}")};requestAnimationFrame(function(){setTimeout(load)});setTimeout(load,${NO_FRAME_LIMIT_MS})})()`;
      const hash = `'sha256-${createHash("sha256").update(loader).digest("base64")}'`;
      for (const file of POLICIES)
        if (!readFileSync(`${import.meta.dirname}/${file}`, "utf8").includes(hash))
          throw new Error(`the page's loader changed: script-src in web/${file} must allow it by its hash, ${hash}`);
    },
    transformIndexHtml: {
      order: "post",
      handler(html) {
        if (!ours) return html;
        if (!html.includes(FIRST_SCREEN_MARK)) throw new Error("the page document has no place for its first screen");
        const entry = /\s*<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
        if (!entry) throw new Error("the page document has no entry script");
        return html
          .replace(entry[0], "")
          .replace(FIRST_SCREEN_MARK, markup)
          .replace("</title>", `</title>\n    <script>${loader}</script>`)
          .replace("</head>", `  ${hints}\n  </head>`)
          ;
      },
    },
  };
}

export default defineConfig({
  // The page is served from "vantel://app/" and, in tests, from an https
  // origin: every URL the build writes must be relative.
  base: "./",
  plugins: [woff2Only(), react(), preloadFirstScreenFaces(), firstScreen()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Inlined data: URLs would work (font-src and img-src allow them) but
    // keep assets as files so the asset set stays inspectable.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: { output: { entryFileNames: ENTRY } },
  },
});
