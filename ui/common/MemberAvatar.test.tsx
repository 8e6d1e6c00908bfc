import { cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { MemberAvatar } from './MemberAvatar';

afterEach(cleanup);

describe('member avatar', () => {
  it.each([
    ['Ana Maria Souza', 'AM'],
    ['Carla', 'C'],
    ['  carla mendes', 'CM'],
    ['bruno\t\n costa ', 'BC'],
    ['', ''],
  ])('without a picture, %j shows the initials %j', (name, shown) => {
    const { container } = render(<MemberAvatar name={name} />);
    expect(container.querySelector('.avatar-fallback')!.textContent).toBe(shown);
    expect(container.querySelector('img')).toBeNull();
  });

  it('with a picture, shows it round, named, without sending a referrer', () => {
    const { container } = render(<MemberAvatar name="Ana Ribeiro" avatar="https://kick.test/a.png" />);
    const img = container.querySelector('img.avatar-img')!;
    expect(img.getAttribute('src')).toBe('https://kick.test/a.png');
    expect(img.getAttribute('alt')).toBe('Ana Ribeiro');
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(container.querySelector('.avatar-fallback')).toBeNull();
  });

  it.each(['http://kick.test/a.png', 'javascript:alert(1)', 'data:image/png;base64,AAAA', 'not a url', 42, null])(
    'draws the initials instead of the picture %j',
    (avatar) => {
      const { container } = render(<MemberAvatar name="Ana Ribeiro" avatar={avatar} />);
      expect(container.querySelector('img')).toBeNull();
      expect(container.querySelector('.avatar-fallback')!.textContent).toBe('AR');
    },
  );
});
