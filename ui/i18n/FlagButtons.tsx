import { Flag } from './Flag';
import { useI18n } from './I18nProvider';
import { LANGUAGES } from './languages';

export function FlagButtons() {
  const { lang, setLang, t } = useI18n();
  return (
    <div class="lang-flags" role="group" aria-label={t('common.language')}>
      {LANGUAGES.map(({ code, label, flag }) => (
        <button
          key={code}
          type="button"
          class={code === lang ? 'flag-btn on' : 'flag-btn'}
          title={label}
          aria-pressed={code === lang}
          onClick={() => setLang(code)}
        >
          <Flag drawing={flag} label={label} />
        </button>
      ))}
    </div>
  );
}
