// The line-icon set: 24 x 24 drawings stroked in the current text colour.
import type { SVGProps } from "react";

export type IconProps = Omit<SVGProps<SVGSVGElement>, "ref"> & { size?: number };

export function Icon({ size = 18, children, ...rest }: IconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      {children}
    </svg>
  );
}

const make = (name: string, body: React.ReactNode) => {
  const Drawn = (props: IconProps) => <Icon {...props}>{body}</Icon>;
  Drawn.displayName = name;
  return Drawn;
};

export const IconConversation = make(
  "IconConversation",
  <>
    <path d="M4 5.5h16v10H10l-4.5 3.5v-3.5H4z" />
    <path d="M8 9h8M8 12h5" />
  </>,
);
export const IconTerminal = make(
  "IconTerminal",
  <>
    <rect x="3" y="4.5" width="18" height="15" rx="1.5" />
    <path d="M7 10l3 2.5L7 15M12.5 15H17" />
  </>,
);
export const IconCode = make("IconCode", <path d="M8.5 7L3.5 12l5 5M15.5 7l5 5-5 5M13.5 5l-3 14" />);
export const IconWorkflow = make(
  "IconWorkflow",
  <>
    <rect x="3" y="4" width="6" height="5" rx="1" />
    <rect x="15" y="4" width="6" height="5" rx="1" />
    <rect x="9" y="15" width="6" height="5" rx="1" />
    <path d="M6 9c0 4 6 2 6 6M18 9c0 4-6 2-6 6" />
  </>,
);
export const IconBrowser = make(
  "IconBrowser",
  <>
    <circle cx="12" cy="12" r="8.5" />
    <path d="M3.5 12h17M12 3.5c2.6 2.4 3.8 5.2 3.8 8.5s-1.2 6.1-3.8 8.5c-2.6-2.4-3.8-5.2-3.8-8.5S9.4 5.9 12 3.5z" />
  </>,
);
export const IconFarm = make(
  "IconFarm",
  <>
    <path d="M4 20h16M12 20v-8" />
    <path d="M12 12c0-3.5-2.5-5.5-6-5.5 0 3.5 2.5 5.5 6 5.5zM12 14.5c0-3.5 2.5-6 6-6 0 3.5-2.5 6-6 6z" />
  </>,
);
export const IconModel = make(
  "IconModel",
  <>
    <path d="M12 3.5l8.5 4.5-8.5 4.5L3.5 8z" />
    <path d="M3.5 12l8.5 4.5 8.5-4.5" />
    <path d="M3.5 16l8.5 4.5 8.5-4.5" opacity=".45" />
  </>,
);
export const IconTools = make(
  "IconTools",
  <path d="M14.5 4.5a4.5 4.5 0 0 0-4.3 5.8L4 16.5 7.5 20l6.2-6.2a4.5 4.5 0 0 0 5.8-4.3l-2.7 2.7-3-3 2.7-2.7z" />,
);
export const IconMemory = make(
  "IconMemory",
  <>
    <circle cx="12" cy="12" r="7.5" />
    <circle cx="12" cy="12" r="3" />
    <path d="M12 2v2.5M12 19.5V22M2 12h2.5M19.5 12H22" />
  </>,
);
export const IconDatasets = make(
  "IconDatasets",
  <>
    <ellipse cx="12" cy="6" rx="7" ry="2.5" />
    <path d="M5 6v12c0 1.4 3.1 2.5 7 2.5s7-1.1 7-2.5V6M5 12c0 1.4 3.1 2.5 7 2.5s7-1.1 7-2.5" />
  </>,
);
export const IconRouting = make(
  "IconRouting",
  <>
    <path d="M4 18c6 0 10-12 16-12M4 6c6 0 10 12 16 12" />
    <path d="M17 3.5L20 6l-3 2.5M17 15.5l3 2.5-3 2.5" />
  </>,
);
export const IconSettings = make(
  "IconSettings",
  <>
    <circle cx="12" cy="12" r="3" />
    <path d="M12 3l1.4 2.3 2.6-.6.6 2.6L19 8.6l-.9 2.5L20 13l-2.1 1.5.3 2.6-2.6.4L14.3 20 12 18.7 9.7 20l-1.3-2.5-2.6-.4.3-2.6L4 13l1.9-1.9L5 8.6l2.4-1.3.6-2.6 2.6.6z" />
  </>,
);
export const IconClose = make("IconClose", <path d="M6 6l12 12M18 6L6 18" />);
export const IconSearch = make(
  "IconSearch",
  <>
    <circle cx="10.5" cy="10.5" r="6" />
    <path d="M15 15l5.5 5.5" />
  </>,
);
export const IconCopy = make(
  "IconCopy",
  <>
    <rect x="8.5" y="8.5" width="11" height="11" rx="1.5" />
    <path d="M15.5 8.5V5.5a1 1 0 0 0-1-1h-9a1 1 0 0 0-1 1v9a1 1 0 0 0 1 1h3" />
  </>,
);
export const IconCheck = make("IconCheck", <path d="M4.5 12.5l5 5 10-11" />);
export const IconChevronRight = make("IconChevronRight", <path d="M9.5 6l6 6-6 6" />);
export const IconPlus = make("IconPlus", <path d="M12 5v14M5 12h14" />);
export const IconFolder = make("IconFolder", <path d="M3.5 6.5a1 1 0 0 1 1-1h5l2 2.5h8a1 1 0 0 1 1 1v9.5a1 1 0 0 1-1 1h-15a1 1 0 0 1-1-1z" />);
export const IconBack = make("IconBack", <path d="M14.5 6l-6 6 6 6" />);
export const IconForward = make("IconForward", <path d="M9.5 6l6 6-6 6" />);
export const IconRefresh = make(
  "IconRefresh",
  <>
    <path d="M19.5 12a7.5 7.5 0 0 1-13.1 5M4.5 12a7.5 7.5 0 0 1 13.1-5" />
    <path d="M17.8 3.5v3.7h-3.7M6.2 20.5v-3.7h3.7" />
  </>,
);
export const IconExternal = make(
  "IconExternal",
  <>
    <path d="M18.5 13.5v5a1 1 0 0 1-1 1h-12a1 1 0 0 1-1-1v-12a1 1 0 0 1 1-1h5" />
    <path d="M14 4.5h5.5V10M19.5 4.5L11 13" />
  </>,
);
export const IconWindow = make(
  "IconWindow",
  <>
    <rect x="3.5" y="4.5" width="17" height="15" rx="1.5" />
    <path d="M3.5 9h17M6.5 6.8h.01M9 6.8h.01" />
  </>,
);
export const IconBookmark = make("IconBookmark", <path d="M7 3.5h10a1 1 0 0 1 1 1v16l-6-4-6 4v-16a1 1 0 0 1 1-1z" />);
export const IconFork = make(
  "IconFork",
  <>
    <circle cx="6.5" cy="5.5" r="2" />
    <circle cx="17.5" cy="5.5" r="2" />
    <circle cx="12" cy="18.5" r="2" />
    <path d="M6.5 7.5v1.5c0 2.5 5.5 2.5 5.5 5.5v2M17.5 7.5v1.5c0 2.5-5.5 2.5-5.5 5.5" />
  </>,
);
export const IconWarning = make(
  "IconWarning",
  <>
    <path d="M12 3.8l9 16H3z" />
    <path d="M12 10v4.5M12 17.3h.01" />
  </>,
);
export const IconBolt = make("IconBolt", <path d="M13.5 2.5L5 13.5h6l-1 8 8.5-11h-6z" />);
export const IconPin = make(
  "IconPin",
  <>
    <path d="M9 3.5h6l-1 5 3.5 3.5v1.5h-11V12L10 8.5z" />
    <path d="M12 13.5v7" />
  </>,
);
export const IconEdit = make("IconEdit", <path d="M15.5 4.5l4 4L8 20H4v-4zM13 7l4 4" />);
export const IconTrash = make(
  "IconTrash",
  <>
    <path d="M4.5 6.5h15M9.5 6.5V4.5h5v2M6.5 6.5l1 13.5h9l1-13.5" />
    <path d="M10 10v6.5M14 10v6.5" />
  </>,
);

/** Every icon of the set, for galleries and checks. */
export const ICONS = {
  IconConversation, IconTerminal, IconCode, IconWorkflow, IconBrowser, IconFarm, IconModel, IconTools,
  IconMemory, IconDatasets, IconRouting, IconSettings, IconClose, IconSearch, IconCopy, IconCheck,
  IconChevronRight, IconPlus, IconFolder, IconBack, IconForward, IconRefresh, IconExternal, IconWindow,
  IconBookmark, IconFork, IconWarning, IconBolt, IconPin, IconEdit, IconTrash,
};
