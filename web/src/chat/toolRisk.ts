// Risk tiers of the engine's tools, looked up by exact name, and the text
// forms a tool card shows of arguments and results.
export type RiskTier = "safe" | "sensitive" | "dangerous" | "unknown";

export const TOOL_RISK_TABLE: Readonly<Record<Exclude<RiskTier, "unknown">, ReadonlySet<string>>> = {
  dangerous: new Set([
    "write_file", "edit_file", "create_text_file", "replace_content", "replace_symbol_body", "safe_delete_symbol",
    "insert_after_symbol", "insert_before_symbol", "rename_symbol", "execute_shell", "run_applescript",
    "open_application", "browser_click", "browser_type", "browser_type_text", "browser_fill_form", "browser_drag",
    "browser_handle_dialog", "browser_run_code_unsafe", "browser_file_upload", "git_clone", "git_commit", "git_push",
    "git_reset", "git_checkout", "azure_agent_create", "delete_memory", "edit_memory", "write_memory",
    "iterm_send_text", "iterm_inject_output", "iterm_broadcast", "mcp_stop_server", "sora_generate_video",
  ]),
  sensitive: new Set([
    "browse_url", "browser_navigate", "browser_snapshot", "browser_screenshot", "browser_take_screenshot",
    "get_full_text_article", "azure_agent_invoke", "azure_agent_list", "chatgpt_agent_invoke", "mcp_call_tool",
    "run_quantum_circuit", "iterm_alert", "iterm_create_tab", "iterm_create_window", "iterm_focus_session",
    "iterm_prompt_input", "iterm_set_badge", "iterm_set_fullscreen", "iterm_set_profile_colors", "iterm_set_variable",
    "iterm_split_pane", "iterm_stop_broadcast", "send_notification",
  ]),
  safe: new Set([
    "read_file", "list_directory", "grep_search", "search_code", "web_search", "paper_search",
    "lookup_article_by_citation", "get_article_metadata", "find_related_articles", "convert_article_ids",
    "get_copyright_status", "analyze_image", "screenshot_and_analyze", "find_canonical", "list_repos", "list_agents",
    "list_clusters", "list_datasets", "show_repo", "stale_repos", "get_agent", "git_diff", "git_log", "git_status",
    "iterm_get_theme", "iterm_get_variable", "iterm_list_sessions", "iterm_read_screen", "chatgpt_agent_health",
    "mcp_list_tools", "mcp_search",
  ]),
};

export function riskTier(name: string): RiskTier {
  if (TOOL_RISK_TABLE.dangerous.has(name)) return "dangerous";
  if (TOOL_RISK_TABLE.sensitive.has(name)) return "sensitive";
  if (TOOL_RISK_TABLE.safe.has(name)) return "safe";
  return "unknown";
}

const LABELS: Record<RiskTier, string> = {
  safe: "safe",
  sensitive: "sensitive",
  dangerous: "dangerous",
  unknown: "unclassified",
};

export const riskLabel = (tier: RiskTier) => LABELS[tier];

/** Compact JSON text of a value; undefined stays empty. */
export function compactJson(value: unknown): string {
  if (value === undefined) return "";
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

/** The arguments as compact JSON, cut to 80 units with an ellipsis. */
export function argsSummary(args: unknown): string {
  const text = compactJson(args);
  return text.length > 80 ? `${text.slice(0, 79)}…` : text;
}

/** A text result as it is; other values as JSON indented by two spaces, or their plain text form. */
export function resultText(result: unknown): string {
  if (typeof result === "string") return result;
  try {
    return JSON.stringify(result, null, 2) ?? String(result);
  } catch {
    return String(result);
  }
}
