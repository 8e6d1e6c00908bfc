// Restarts the program with the same arguments. Loaded on demand; never answers.
import { invoke } from './bridge';

export function restart(): Promise<never> {
  return invoke('restartApp');
}
