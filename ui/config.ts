// Compiled-in settings of this build (see vite.config.ts).
declare const __LUMORA_CLUB_URL__: string;
declare const __LUMORA_KICK_ORIGIN__: string;

export const CLUB_URL: string = __LUMORA_CLUB_URL__;
export const KICK_ORIGIN: string = __LUMORA_KICK_ORIGIN__;
/** Equal to the version in the shell configuration. */
export const APP_VERSION = '0.1.5';
