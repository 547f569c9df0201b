import { invoke } from "./bridge";

// Placeholder entry until the shell lands: it proves the bundle runs and the
// bridge answers.
const root = document.getElementById("root");
const note = document.createElement("main");
note.textContent = "Draxe Vantel";
root?.append(note);
invoke<{ name: string; version: string }>("shell.app.info").then(
  (info) => {
    note.dataset.app = `${info.name} ${info.version}`;
  },
  () => {},
);
