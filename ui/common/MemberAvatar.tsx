import { initials } from './initials';
import { httpsPicture } from '../api/readers';

/** A member's round picture, or the initials of the name when there is no https picture. */
export function MemberAvatar({ name, avatar }: { name: string; avatar?: unknown }) {
  const picture = httpsPicture(avatar);
  return picture ? (
    <img class="avatar-img" src={picture} alt={name} referrerpolicy="no-referrer" />
  ) : (
    <span class="avatar-fallback">{initials(name)}</span>
  );
}
