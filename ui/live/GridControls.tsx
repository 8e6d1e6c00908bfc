// The grid's control bar: the two pills on the left, the shared controls on the right.
import { GlyphText } from '../common/GlyphText';
import { useI18n } from '../i18n/I18nProvider';
import { COLUMN_CHOICES, QUALITIES, type Columns, type Quality } from './quality';

export interface GridControlsProps {
  totalOnline: number;
  liveCount: number;
  muted: boolean;
  quality: Quality;
  columns: Columns;
  onToggleMute: () => void;
  onQuality: (quality: Quality) => void;
  onColumns: (columns: Columns) => void;
  onReload: () => void;
}

const on = (base: string, active: boolean) => (active ? `${base} on` : base);

export function GridControls(props: GridControlsProps) {
  const { t, lang } = useI18n();
  // The pills are blocks: WebKitGTK leaves a text-only span that is a flex item out of the tree.
  return (
    <div class="mv-bar">
      <div class="mv-title">
        <div class="online-pill">
          <span aria-hidden="true">●</span> {props.totalOnline} {t('net.online')}
        </div>
        <div class="live-pill">
          {props.liveCount} {t('mv.live')}
        </div>
      </div>
      {/* Made anew in each language: WebKitGTK tells no one of a name that changes in place. */}
      <div class="mv-controls" key={lang}>
        {/* One name whatever it shows; being muted is its pressed state. The shown text says the
            state, so it is not read besides. */}
        <button type="button" class={on('ctl', props.muted)} aria-pressed={props.muted} onClick={props.onToggleMute}>
          <span aria-hidden="true">{props.muted ? t('mv.mute') : t('mv.sound')}</span>
          <span class="sr-only">{t('mv.muteToggle')}</span>
        </button>
        <div class="seg" role="group" aria-labelledby="mv-quality-label">
          <span class="muted small" id="mv-quality-label">
            {t('mv.quality')}
          </span>
          {QUALITIES.map((quality) => (
            <button
              type="button"
              key={quality}
              class={on('col-btn', quality === props.quality)}
              aria-pressed={quality === props.quality}
              onClick={() => props.onQuality(quality)}
            >
              {quality}
            </button>
          ))}
        </div>
        <div class="seg" role="group" aria-labelledby="mv-columns-label">
          <span class="muted small" id="mv-columns-label">
            {t('mv.columns')}
          </span>
          {COLUMN_CHOICES.map((columns) => (
            <button
              type="button"
              key={columns}
              class={on('col-btn', columns === props.columns)}
              aria-pressed={columns === props.columns}
              onClick={() => props.onColumns(columns)}
            >
              {columns}
            </button>
          ))}
        </div>
        <button type="button" class="ctl" onClick={props.onReload}>
          <GlyphText text={t('mv.reload')} />
        </button>
      </div>
    </div>
  );
}
