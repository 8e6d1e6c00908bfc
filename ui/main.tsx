import { render } from 'preact';
import { keepFocusAcrossActivation } from './common/focusAcrossActivation';
import './theme/theme.css';
import { I18nProvider } from './i18n';
import { RootView } from './session/RootView';

keepFocusAcrossActivation();

render(
  <I18nProvider>
    <RootView />
  </I18nProvider>,
  document.getElementById('root')!,
);
