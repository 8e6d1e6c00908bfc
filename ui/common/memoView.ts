// A view that renders again only when its props changed, by a comparison of its own choosing
// (shallow by default). Feed records arrive as new objects with every message, so views fed
// from them compare the fields they show.
import { Component, h, type FunctionComponent } from 'preact';

export type SameProps<P> = (before: Readonly<P>, after: Readonly<P>) => boolean;

export function shallowEqual<P extends object>(before: Readonly<P>, after: Readonly<P>): boolean {
  const keys = Object.keys(before) as (keyof P)[];
  if (keys.length !== Object.keys(after).length) return false;
  return keys.every((key) => Object.is(before[key], after[key]));
}

export function memoView<P extends object>(
  view: FunctionComponent<P>,
  same: SameProps<P> = shallowEqual,
): FunctionComponent<P> {
  class Memo extends Component<P> {
    shouldComponentUpdate(next: Readonly<P>): boolean {
      return !same(this.props, next);
    }
    render(props: P) {
      return h(view, props);
    }
  }
  (Memo as unknown as { displayName: string }).displayName = `memo(${view.displayName ?? view.name})`;
  return Memo as unknown as FunctionComponent<P>;
}
