import { render } from 'preact';
import './theme/theme.css';
import { I18nProvider } from './i18n';
import { RootView } from './session/RootView';

render(
  <I18nProvider>
    <RootView />
  </I18nProvider>,
  document.getElementById('root')!,
);
