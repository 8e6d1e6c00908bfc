import { initials } from './initials';
import { httpsPicture } from '../api/readers';

interface MemberAvatarProps {
  name: string;
  avatar?: unknown;
  /** The profile's large picture. */
  big?: boolean;
  /** Shown beside the name it would repeat: the picture gets no text of its own. */
  decorative?: boolean;
}

/** A member's round picture, or the initials of the name when there is no https picture. */
export function MemberAvatar({ name, avatar, big = false, decorative = false }: MemberAvatarProps) {
  const picture = httpsPicture(avatar);
  const size = big ? ' big' : '';
  return picture ? (
    <img class={`avatar-img${size}`} src={picture} alt={decorative ? '' : name} referrerpolicy="no-referrer" />
  ) : (
    <span class={`avatar-fallback${size}`}>{initials(name)}</span>
  );
}
