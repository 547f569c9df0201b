// Loaded on first use, in a chunk of its own.
import { ViewFrame, ViewSection } from "../ViewFrame";

export default function SettingsView() {
  return (
    <ViewFrame title="Settings" subtitle="Engine address, farm and system instruction.">
      <ViewSection title="SettingsView">
        <p className="vantel-empty-line" data-placeholder="SettingsView">
          This view is not built yet.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
