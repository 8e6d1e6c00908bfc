// Compiled-in settings of this build (see vite.config.ts).
declare const __LUMORA_CLUB_URL__: string;
declare const __LUMORA_KICK_ORIGIN__: string;
declare const __LUMORA_VERSION__: string;

export const CLUB_URL: string = __LUMORA_CLUB_URL__;
export const KICK_ORIGIN: string = __LUMORA_KICK_ORIGIN__;
/** The project version, the same one the shell reports. */
export const APP_VERSION: string = __LUMORA_VERSION__;
