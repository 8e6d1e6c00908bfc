import { initials } from './initials';
import { safePicture } from './safePicture';

/** A member's round picture, or the initials of the name when there is no https picture. */
export function MemberAvatar({ name, avatar }: { name: string; avatar?: unknown }) {
  const picture = safePicture(avatar);
  return picture ? (
    <img class="avatar-img" src={picture} alt={name} referrerpolicy="no-referrer" />
  ) : (
    <span class="avatar-fallback">{initials(name)}</span>
  );
}
