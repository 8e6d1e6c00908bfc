import { initials } from './initials';

/** A member's round picture, or the initials of the name when there is none. */
export function MemberAvatar({ name, avatar }: { name: string; avatar?: string | null }) {
  return avatar ? (
    <img class="avatar-img" src={avatar} alt={name} referrerpolicy="no-referrer" />
  ) : (
    <span class="avatar-fallback">{initials(name)}</span>
  );
}
