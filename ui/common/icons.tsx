import type { JSX } from 'preact';

// Line icons on a 24 by 24 grid: no fill, 2-unit strokes in the text colour, round ends.
// Parts drawn solid (the play mark, the bolt, the broadcast dot) fill with the text colour.

export type IconName =
  | 'screen'
  | 'members'
  | 'broadcast'
  | 'bolt'
  | 'link'
  | 'swap'
  | 'grid'
  | 'search'
  | 'warning'
  | 'check'
  | 'cross'
  | 'clock'
  | 'eye';

const solid = { fill: 'currentColor', stroke: 'none' };

const ICONS: Record<IconName, { size: number; body: JSX.Element }> = {
  screen: {
    size: 22,
    body: (
      <>
        <rect x="2" y="3" width="20" height="14" rx="2.5" />
        <path d="M10 7.2v5.6l4.8-2.8z" {...solid} />
        <path d="M12 17v3.5M8 21h8" />
      </>
    ),
  },
  members: {
    size: 22,
    body: (
      <>
        <circle cx="9" cy="8" r="3.6" />
        <path d="M2.5 20.5c0-3.6 2.9-6.3 6.5-6.3s6.5 2.7 6.5 6.3" />
        <path d="M15.2 4.6a3.6 3.6 0 0 1 0 6.8" />
        <path d="M17.6 14.6c2.3.8 3.9 3 3.9 5.9" />
      </>
    ),
  },
  broadcast: {
    size: 22,
    body: (
      <>
        <circle cx="12" cy="12" r="1.6" {...solid} />
        <path d="M16.24 7.76a6 6 0 0 1 0 8.48M7.76 16.24a6 6 0 0 1 0-8.48" />
        <path d="M19.07 4.93a10 10 0 0 1 0 14.14M4.93 19.07a10 10 0 0 1 0-14.14" />
      </>
    ),
  },
  bolt: {
    size: 18,
    body: <path d="M13.5 2 4.5 13.5h6.5L9.5 22l10-12.5H13z" fill="currentColor" />,
  },
  link: {
    size: 18,
    body: (
      <>
        <rect x="2.2" y="8.6" width="11.5" height="6.8" rx="3.4" transform="rotate(-45 7.95 12)" />
        <rect x="10.3" y="8.6" width="11.5" height="6.8" rx="3.4" transform="rotate(-45 16.05 12)" />
      </>
    ),
  },
  swap: {
    size: 18,
    body: (
      <>
        <path d="M3.5 11.5V9.5a4 4 0 0 1 4-4h13M16.5 1.5l4 4-4 4" />
        <path d="M20.5 12.5v2a4 4 0 0 1-4 4h-13M7.5 22.5l-4-4 4-4" />
      </>
    ),
  },
  grid: {
    size: 18,
    body: (
      <>
        <rect x="3" y="3" width="7" height="7" rx="1.5" />
        <rect x="14" y="3" width="7" height="7" rx="1.5" />
        <rect x="3" y="14" width="7" height="7" rx="1.5" />
        <rect x="14" y="14" width="7" height="7" rx="1.5" />
      </>
    ),
  },
  search: {
    size: 16,
    body: (
      <>
        <circle cx="10.5" cy="10.5" r="8" />
        <path d="M16.2 16.2 21.5 21.5" />
      </>
    ),
  },
  warning: {
    size: 18,
    body: (
      <>
        <path d="M10.3 3.6 2.2 17.6a2 2 0 0 0 1.7 3h16.2a2 2 0 0 0 1.7-3L13.7 3.6a2 2 0 0 0-3.4 0z" />
        <path d="M12 9v4.5M12 17.2v.1" />
      </>
    ),
  },
  check: { size: 16, body: <path d="M4.5 12.5l5 5L19.5 7" /> },
  cross: { size: 16, body: <path d="M6 6l12 12M18 6 6 18" /> },
  clock: {
    size: 22,
    body: (
      <>
        <circle cx="12" cy="12" r="10" />
        <path d="M12 6.5V12l3.8 3.2" />
      </>
    ),
  },
  eye: {
    size: 22,
    body: (
      <>
        <path d="M1.8 12S5.5 5 12 5s10.2 7 10.2 7-3.7 7-10.2 7S1.8 12 1.8 12z" />
        <circle cx="12" cy="12" r="3" />
      </>
    ),
  },
};

export function Icon({ name, size }: { name: IconName; size?: number }) {
  const icon = ICONS[name];
  const side = size ?? icon.size;
  return (
    <svg
      class={`icon icon-${name}`}
      width={side}
      height={side}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {icon.body}
    </svg>
  );
}
