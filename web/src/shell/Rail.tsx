import { m } from "motion/react";
import { useTabsStore } from "../stores/tabs";
import { motionDuration, motionEase } from "../ui/motion";
import { RAIL_TABS, tooltipOf } from "./registry";
import { selectTabFromRail } from "./tabRule";

export function Rail() {
  const active = useTabsStore((s) => s.active);
  return (
    <nav className="vantel-rail" aria-label="Vantel sections">
      {RAIL_TABS.map((tab) => {
        const isActive = tab.id === active;
        const TabIcon = tab.icon;
        return (
          <button
            key={tab.id}
            type="button"
            className={isActive ? "vantel-rail-btn vantel-rail-btn-active" : "vantel-rail-btn"}
            aria-current={isActive ? "page" : undefined}
            title={tooltipOf(tab)}
            data-tab={tab.id}
            onClick={() => selectTabFromRail(tab.id)}
          >
            {isActive && (
              <m.span
                className="vantel-rail-indicator"
                layoutId="vantel-rail-indicator"
                transition={{ duration: motionDuration.smooth, ease: motionEase.snap }}
              />
            )}
            <TabIcon size={18} className="vantel-rail-icon" />
            <span className="vantel-rail-label">{tab.label}</span>
          </button>
        );
      })}
    </nav>
  );
}
