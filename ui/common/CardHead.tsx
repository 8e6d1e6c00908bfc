import { Icon, type IconName } from './icons';

interface CardHeadProps {
  icon: IconName;
  /** The badge's colour class in the theme ("net", "kick"). */
  badge: string;
  title: string;
  /** The card's status chip, for cards that have one. */
  status?: { on: boolean; text: string };
}

/** A feature card's head: its icon badge, its title as a heading and its status chip. */
export function CardHead({ icon, badge, title, status }: CardHeadProps) {
  return (
    <div class="card-head">
      <span class={`icon-badge ${badge}`}>
        <Icon name={icon} />
      </span>
      <h2 class="title">{title}</h2>
      {status && (
        <span class={status.on ? 'status-chip ok' : 'status-chip'}>
          <span class="chip-dot" /> {status.text}
        </span>
      )}
    </div>
  );
}
