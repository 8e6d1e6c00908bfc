import { CLUB_URL } from '../config';

// Every club request and feed address starts with this origin. Tests point it at a local server.
let base = CLUB_URL;

export function clubUrl(path: string): string {
  return base + path;
}

export function setClubBaseForTests(url: string): void {
  base = url;
}
