import type { SwapAction } from '../api/types';
import type { TranslationKey } from '../i18n';

export interface ActionButton {
  action: SwapAction;
  /** Translation key of the label. */
  label: TranslationKey;
  /** Style classes of the button, empty for a plain one. */
  classes: string;
  icon?: 'check' | 'cross';
}

const ACCEPT: ActionButton = { action: 'accept', label: 'swap.accept', classes: 'btn-ico', icon: 'check' };
const DECLINE: ActionButton = { action: 'decline', label: 'swap.decline', classes: 'ghost btn-ico', icon: 'cross' };
const CANCEL: ActionButton = { action: 'cancel', label: 'swap.cancel', classes: 'ghost' };
const CONFIRM: ActionButton = { action: 'confirm', label: 'swap.confirm', classes: '' };
const DISPUTE: ActionButton = { action: 'dispute', label: 'swap.dispute', classes: 'ghost danger' };

export interface ActionInputs {
  status: unknown;
  role: unknown;
  iConfirmed: unknown;
}

/** The buttons a swap card offers, in order, by status and this member's role. */
export function swapActions({ status, role, iConfirmed }: ActionInputs): ActionButton[] {
  if (status === 'pending') {
    if (role === 'target') return [ACCEPT, DECLINE];
    if (role === 'requester') return [CANCEL];
    return [];
  }
  if (status === 'accepted') return iConfirmed === true ? [CANCEL, DISPUTE] : [CONFIRM, CANCEL, DISPUTE];
  return [];
}
